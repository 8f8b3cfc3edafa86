/*
 * Paints the rows' ratios as coloured, labelled discs on a grid. setRows() stores the rows and
 * asks for a repaint; paintEvent() then gets its geometry from layout(), which is worked out anew
 * from the rows and the widget's size, so a resize needs no bookkeeping.
 */
#include "app/pitch/LatticeView.h"

#include <QPainter>

#include <algorithm>

#include "app/pitch/PitchColours.h"

namespace {

constexpr int kMargin = 6;
// One luminance for all seven, so that each disc stands out 3 : 1 on a white background and on
// a dark one; the hue tells the power of 7.
constexpr std::array<QRgb, 7> kSevenColours = {0xff26985f, 0xff269687, 0xff3590af, 0xff868686,
                                               0xffc6721e, 0xffea542f, 0xfff73e5d};

latticeLayout::Place placeOf(const LatticeView::Row& row) {
    return {row.x3, row.x5};
}

}  // namespace

QRgb LatticeView::colourOfSeven(int32_t x7) {
    // The clamp keeps the index within the seven colours: -5 becomes -3 and takes index 0, while 0
    // takes index 3, the grey.
    const int32_t step = std::clamp(x7, -3, 3);
    return kSevenColours[static_cast<std::size_t>(step + 3)];
}

LatticeView::LatticeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("latticeView"));
    setAccessibleName(QStringLiteral("Rows on the lattice of fifths and thirds"));
}

void LatticeView::setRows(const std::array<Row, 4>& rows) {
    // Equal rows return early, so callers may pass them on every state change without causing a
    // repaint.
    if (rows == rows_) {
        return;
    }
    rows_ = rows;
    update();
}

latticeLayout::Layout LatticeView::layout() const {
    std::array<latticeLayout::Place, 4> places{};
    std::transform(rows_.begin(), rows_.end(), places.begin(), placeOf);
    return latticeLayout::fit(places,
                              QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

double LatticeView::discRadius() const {
    // A disc takes 0.6 of a cell across, which leaves a gap between neighbours; on a small grid
    // the floor of 4 keeps it visible, even if discs then overlap.
    return std::max(4.0, layout().cell * 0.3);
}

QSize LatticeView::sizeHint() const {
    return {200, 160};
}

QSize LatticeView::minimumSizeHint() const {
    return {80, 64};
}

void LatticeView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Read at each paint, so a changed palette shows at the next one.
    const PitchColours colours = PitchColours::of(palette());
    painter.fillRect(rect(), colours.background);
    const latticeLayout::Layout grid = layout();
    painter.setPen(colours.grid);
    for (int64_t x3 = grid.lowX3; x3 <= grid.highX3; ++x3) {
        const QPointF bottom = grid.centre({x3, grid.lowX5});
        const QPointF top = grid.centre({x3, grid.highX5});
        painter.drawLine(bottom, top);
    }
    for (int64_t x5 = grid.lowX5; x5 <= grid.highX5; ++x5) {
        painter.drawLine(grid.centre({grid.lowX3, x5}), grid.centre({grid.highX3, x5}));
    }
    // Switched on only after the grid, whose straight lines are drawn without smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = discRadius();
    // Discs are painted in row order: where rows share a point but differ in their power of 7, the
    // last one's colour shows.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const QPointF centre = grid.centre(placeOf(row));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(colourOfSeven(row.x7)));
        painter.drawEllipse(centre, radius, radius);
        // Rows on one point write their labels one under another.
        const auto sharing = std::count_if(
            rows_.begin(), rows_.begin() + static_cast<long>(i),
            [&row](const Row& other) { return other.x3 == row.x3 && other.x5 == row.x5; });
        const double lineHeight = fontMetrics().height();
        painter.setPen(colours.text);
        const double labelWidth = 3.0 * std::max(grid.cell, lineHeight);
        const QRectF label(centre.x() - labelWidth / 2,
                           centre.y() + radius + static_cast<double>(sharing) * lineHeight,
                           labelWidth, lineHeight);
        painter.drawText(label, Qt::AlignCenter,
                         QString::number(i + 1) + QStringLiteral(": ") + row.ratio);
    }
}
