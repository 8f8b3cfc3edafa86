/*
 * Checks the lattice drawing in two steps: first the pure geometry, then the pixels. The layout is
 * computed from a list of places and a rectangle, with no widget involved. The view is then
 * rendered into an image and sampled at the centres its own layout reports, so the second test
 * relies on the first for where things are.
 */
#include "app/pitch/LatticeView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "tests/app/OffscreenApp.h"

namespace {

TEST(LatticeLayout, ThreesAcrossFivesUpSquareCells) {
    // 1/1, 3/2, 5/4 and 8/45 (3^-2 5^-1): x3 spans -3 ... 2 with a cell to spare, x5 -2 ... 2.
    const std::array<latticeLayout::Place, 4> rows = {{{0, 0}, {1, 0}, {0, 1}, {-2, -1}}};
    const latticeLayout::Layout layout = latticeLayout::fit(rows, QRectF(0, 0, 700, 400));
    EXPECT_EQ(layout.lowX3, -3);
    EXPECT_EQ(layout.highX3, 2);
    EXPECT_EQ(layout.lowX5, -2);
    EXPECT_EQ(layout.highX5, 2);
    // Six columns (-3 ... 2) and five rows (-2 ... 2) must fit in 700 by 400: 700 / 6 is about
    // 116.7 and 400 / 5 is 80, so the height decides. The 480 wide grid is centred, leaving 110 on
    // the left, and column 0 has its centre at 110 + 3.5 * 80 = 390.
    EXPECT_DOUBLE_EQ(layout.cell, 80.0);
    const struct {
        latticeLayout::Place place;
        QPointF centre;
    } cases[] = {
        {{0, 0}, {390, 200}}, {{1, 0}, {470, 200}}, {{0, 1}, {390, 120}}, {{-2, -1}, {230, 280}}};
    for (const auto& c : cases) {
        EXPECT_EQ(layout.centre(c.place), c.centre) << c.place.x3 << ", " << c.place.x5;
    }
}

TEST(LatticeView, EachRowADiscColouredByItsSeven) {
    offscreenApp();
    LatticeView view;
    view.resize(400, 300);
    // 1/1, 3/2, 5/4 and 7/4: the octave (x2) moves nothing, the seven colours the disc.
    const std::array<LatticeView::Row, 4> rows = {{{0, 0, 0, 0, QStringLiteral("1 / 1")},
                                                   {-1, 1, 0, 0, QStringLiteral("3 / 2")},
                                                   {-2, 0, 1, 0, QStringLiteral("5 / 4")},
                                                   {-2, 0, 0, 1, QStringLiteral("7 / 4")}}};
    view.setRows(rows);
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    const latticeLayout::Layout layout = view.layout();
    // 7/4 sits on 1/1's point and is drawn over it.
    const int expectedSevens[] = {1, 0, 0, 1};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QPointF centre = layout.centre({rows[i].x3, rows[i].x5});
        EXPECT_EQ(image.pixel(static_cast<int>(std::floor(centre.x())),
                              static_cast<int>(std::floor(centre.y()))),
                  LatticeView::colourOfSeven(expectedSevens[i]))
            << "row " << i + 1;
    }
    EXPECT_NE(LatticeView::colourOfSeven(1), LatticeView::colourOfSeven(0));
    EXPECT_NE(LatticeView::colourOfSeven(-1), LatticeView::colourOfSeven(1));
    // Beyond three sevens either way the colour stays that of the third.
    EXPECT_EQ(LatticeView::colourOfSeven(5), LatticeView::colourOfSeven(3));
    EXPECT_EQ(LatticeView::colourOfSeven(-98), LatticeView::colourOfSeven(-3));
}

}  // namespace
