/*
 * Fits a grid of square cells around four lattice points and centres it in an area; centre() then
 * maps a point to widget coordinates, where y grows downwards, hence the minus for x5.
 */
#include "app/pitch/LatticeLayout.h"

#include <algorithm>

namespace latticeLayout {

QPointF Layout::centre(Place place) const {
    return {origin.x() + static_cast<double>(place.x3 - lowX3) * cell,
            origin.y() - static_cast<double>(place.x5 - lowX5) * cell};
}

Layout fit(const std::array<Place, 4>& rows, const QRectF& area) {
    Layout layout;
    layout.lowX3 = layout.highX3 = rows[0].x3;
    layout.lowX5 = layout.highX5 = rows[0].x5;
    for (const Place& place : rows) {
        layout.lowX3 = std::min(layout.lowX3, place.x3);
        layout.highX3 = std::max(layout.highX3, place.x3);
        layout.lowX5 = std::min(layout.lowX5, place.x5);
        layout.highX5 = std::max(layout.highX5, place.x5);
    }
    // The cell of room on each side: four rows all at (0, 0) span -1 to 1, so 3 by 3 cells.
    --layout.lowX3;
    ++layout.highX3;
    --layout.lowX5;
    ++layout.highX5;
    // Cells span [low - 1/2, high + 1/2] in each direction.
    const auto across = static_cast<double>(layout.highX3 - layout.lowX3 + 1);
    const auto up = static_cast<double>(layout.highX5 - layout.lowX5 + 1);
    // The tighter direction decides: 188 by 148 with 3 by 3 cells gives 49.3. At least 1 keeps the
    // cell positive in an empty area.
    layout.cell = std::max(1.0, std::min(area.width() / across, area.height() / up));
    const double usedWidth = layout.cell * across;
    const double usedHeight = layout.cell * up;
    const double left = area.left() + (area.width() - usedWidth) / 2.0;
    const double bottom = area.top() + (area.height() + usedHeight) / 2.0;
    layout.origin = {left + layout.cell / 2.0, bottom - layout.cell / 2.0};
    return layout;
}

}  // namespace latticeLayout
