#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/pitch/LatticeLayout.h"

// The four rows' ratios on a lattice of just intervals (see latticeLayout), each row a disc
// with its number and ratio, coloured by its power of 7. Painted only when the rows change.
class LatticeView : public QWidget {
    Q_OBJECT

  public:
    struct Row {
        int32_t x2 = 0;
        int32_t x3 = 0;
        int32_t x5 = 0;
        int32_t x7 = 0;
        QString ratio;  // as the row's read-out writes it, e.g. "3 / 2"

        bool operator==(const Row&) const = default;
    };

    // The colour of a power of 7: grey for none, warmer for each step up, cooler for each step
    // down, the same from 3 steps on.
    static QRgb colourOfSeven(int32_t x7);

    explicit LatticeView(QWidget* parent = nullptr);

    void setRows(const std::array<Row, 4>& rows);
    const std::array<Row, 4>& rows() const { return rows_; }

    latticeLayout::Layout layout() const;
    double discRadius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<Row, 4> rows_{};
};
