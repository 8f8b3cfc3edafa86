#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>

// Where the lattice view puts the four rows' ratios: powers of 3 across, powers of 5 up, one
// cell per step, the cells square and as large as the area allows with a cell of room around
// the rows' points. Powers of 2 (octaves) do not move a point; powers of 7 colour it.
namespace latticeLayout {

struct Place {
    int64_t x3 = 0;
    int64_t x5 = 0;
};

struct Layout {
    int64_t lowX3 = -1;
    int64_t highX3 = 1;
    int64_t lowX5 = -1;
    int64_t highX5 = 1;
    double cell = 1.0;
    QPointF origin;  // the centre of (lowX3, lowX5)

    QPointF centre(Place place) const;
};

Layout fit(const std::array<Place, 4>& rows, const QRectF& area);

}  // namespace latticeLayout
