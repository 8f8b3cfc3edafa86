/*
 * Draws the pitch view, the lattice view and a key into images under each theme palette and
 * measures the contrast of the pixels that come out. Each test sets up a widget, has the fixture's
 * draw() render it, then asks the widget's own geometry where marks and labels lie. Marks are
 * judged by the pixel at their centre; text by the pixel in its area that stands out most, since
 * the soft edges of glyphs always contrast less.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <vector>

#include "app/KeyButton.h"
#include "app/pitch/LatticeView.h"
#include "app/pitch/PitchView.h"
#include "app/pitch/ThemeColours.h"
#include "tests/app/OffscreenApp.h"
#include "tests/app/ThemePalettes.h"

namespace {

// WCAG's figures: text 4.5 : 1 against its background, marks and other graphics 3 : 1.
constexpr double kTextContrast = 4.5;
constexpr double kMarkContrast = 3.0;

// fromRgb() ignores the alpha of the pixel, so the colours compared are opaque.
QColor pixelAt(const QImage& image, QPoint point) {
    return QColor::fromRgb(image.pixel(point));
}

// The most any pixel of `area` stands out from `background`: the core of a glyph or a mark.
double highestContrastIn(const QImage& image, const QRect& area, const QColor& background) {
    // 1.0 is the ratio of a colour to itself. An area wholly outside the image returns it and so
    // fails either limit instead of passing unseen.
    double highest = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            highest =
                std::max(highest, themeColours::contrastRatio(pixelAt(image, {x, y}), background));
        }
    }
    return highest;
}

class ThemeContrastTest : public ::testing::TestWithParam<ThemePalette> {
  protected:
    // Fusion, as Qt draws with a dark theme here, under the palette of the case.
    template <class Widget>
    QImage draw(Widget& widget, QSize size) {
        // setStyle() does not take ownership: the fixture keeps the style, which outlives the
        // widgets made in the test bodies.
        widget.setStyle(fusion.get());
        widget.setPalette(GetParam().palette);
        widget.resize(size);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::magenta);  // anything not painted stands out
        widget.render(&image);
        return image;
    }

    // Declared before the style, as members are made in this order and the application is to exist
    // first.
    QApplication& app = offscreenApp();
    std::unique_ptr<QStyle> fusion{QStyleFactory::create(QStringLiteral("Fusion"))};
};

// Ten keys at whole multiples of the fundamental, none sounding: 55 gives 55, 110 and so on up to
// 550.
std::vector<PitchView::Key> harmonicRow(int row, double fundamental) {
    std::vector<PitchView::Key> keys;
    for (int tag = 0; tag < 10; ++tag) {
        keys.push_back({fundamental * (tag + 1), row, tag, tag + 1, false});
    }
    return keys;
}

TEST_P(ThemeContrastTest, PitchViewNamesLabelsAndMarks) {
    PitchView view;
    std::vector<PitchView::Key> keys = harmonicRow(1, 55.0);
    for (const auto& row : {harmonicRow(2, 110.0), harmonicRow(3, 30000.0)}) {
        keys.insert(keys.end(), row.begin(), row.end());
    }
    // Ten keys a row make index 13 the key of row 2 with tag 3, at 440. With it lit, the mark
    // check below covers the sounding colour too.
    keys[13].sounding = true;
    view.setKeys(keys);
    const QImage image = draw(view, {1000, 260});

    // The note names over the lanes.
    const int header = view.laneRect(1).top();
    EXPECT_GE(highestContrastIn(image, {0, 0, image.width(), header}, pixelAt(image, {1, 1})),
              kTextContrast);
    for (const PitchView::Key& key : view.keys()) {
        const QRect lane = view.laneRect(key.row);
        // Column 1 stands for the bare lane, which holds as long as no mark reaches the left edge.
        const QColor background = pixelAt(image, {1, lane.center().y()});
        const QRect mark = view.markRect(key);
        EXPECT_GE(themeColours::contrastRatio(pixelAt(image, mark.center()), background),
                  kMarkContrast)
            << "row " << key.row << " tag " << key.tag << (key.sounding ? ", lit" : "");
        if (key.tag == 0 && key.row != 3) {  // the first label of a row is always written
            // A strip 24 pixels wide, from the top of the lane to just above the mark, so that the
            // mark's own pixels cannot pass for text.
            const QRect partial(mark.center().x() - 12, lane.top(), 24, mark.top() - lane.top());
            EXPECT_GE(highestContrastIn(image, partial, background), kTextContrast)
                << "row " << key.row;
        }
    }
}

TEST_P(ThemeContrastTest, LatticeDiscsOfEverySevenAndTheirLabels) {
    LatticeView view;
    // Starting at -3 gives the sevens -3 ... 0, starting at 0 gives 0 ... 3: two drawings of four
    // rows cover -3 ... 3.
    for (int32_t firstSeven : {-3, 0}) {
        std::array<LatticeView::Row, 4> rows{};
        for (int32_t i = 0; i < 4; ++i) {
            // The pairs (-1, 0), (0, 1), (1, 0) and (2, 1) all differ, which keeps the discs from
            // being drawn over one another.
            rows[static_cast<std::size_t>(i)] = {0, i - 1, i % 2, firstSeven + i,
                                                 QStringLiteral("%1 / 1").arg(i + 1)};
        }
        view.setRows(rows);
        const QImage image = draw(view, {400, 300});
        const QColor background = pixelAt(image, {1, 1});
        // Asked for after draw() has resized the view, so that the centres fit the image.
        const latticeLayout::Layout grid = view.layout();
        for (const LatticeView::Row& row : rows) {
            const QPointF centre = grid.centre({row.x3, row.x5});
            EXPECT_GE(themeColours::contrastRatio(pixelAt(image, centre.toPoint()), background),
                      kMarkContrast)
                << "seven " << row.x7;
            // Starts below the disc's edge, as the disc itself would otherwise count as text.
            const int below = static_cast<int>(centre.y() + view.discRadius()) + 1;
            const QRect label(static_cast<int>(centre.x()) - 30, below, 60,
                              view.fontMetrics().height());
            EXPECT_GE(highestContrastIn(image, label, background), kTextContrast)
                << "seven " << row.x7;
        }
    }
}

TEST_P(ThemeContrastTest, KeyTitleAndKeyCapAtTheSmallestKey) {
    KeyButton key;
    key.setText(QStringLiteral("40"));
    key.setKeyCap(QStringLiteral("Q"));
    const QSize size = key.minimumSizeHint();
    const QImage image = draw(key, size);
    // Beside the cap and above the title, inside the key's frame.
    const QColor face = pixelAt(image, {size.width() - 6, size.height() / 2});
    // Whole-number arithmetic: a font height of 15 gives 12 rows to search for the cap.
    const int capHeight = key.fontMetrics().height() * 4 / 5;
    EXPECT_GE(highestContrastIn(image, {4, 2, size.width() / 2 - 4, capHeight}, face),
              kTextContrast);
    EXPECT_GE(highestContrastIn(
                  image, {size.width() / 4, size.height() / 2 - 4, size.width() / 2, 8}, face),
              kTextContrast);
}

// The palettes are made while gtest registers the tests, before a fixture exists, so the lambda
// brings up the application itself. The style is a temporary; the palette is returned by value and
// outlasts it.
INSTANTIATE_TEST_SUITE_P(Palettes, ThemeContrastTest, ::testing::ValuesIn(themePalettes([] {
                             offscreenApp();
                             return std::unique_ptr<QStyle>(
                                        QStyleFactory::create(QStringLiteral("Fusion")))
                                 ->standardPalette();
                         }())),
                         [](const ::testing::TestParamInfo<ThemePalette>& test) {
                             // Test names may hold only letters, digits and underscores: "high
                             // contrast dark" becomes "high_contrast_dark". The copy is needed
                             // because replace() changes the string in place.
                             QString name = test.param.name;
                             return name.replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
                         });

}  // namespace
