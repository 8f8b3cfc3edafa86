/*
 * Tests the pitch view from its arithmetic up to its pixels. The scale functions are checked with
 * tables of numbers; the view is then given keys, rendered into an image and searched for runs of
 * the mark colours at the positions the same scale functions give. Later tests count paint events,
 * and compare a view that caches its background with one that does not. The views need the
 * application object first, and keys have to be set before any of them can be made to sound.
 */
#include "app/pitch/PitchView.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "app/pitch/PitchKeys.h"
#include "app/pitch/PitchScale.h"
#include "model/State.h"
#include "tests/app/OffscreenApp.h"
#include "tests/app/ThemePalettes.h"

namespace {

using pitchScale::Placement;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QImage draw(PitchView& view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before the view draws over it.
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

// Centres of the runs of pixels of one colour along a row of the image.
std::vector<double> runCentres(const QImage& image, int y, QRgb colour) {
    std::vector<double> centres;
    int start = -1;
    // Goes one step past the last pixel, where `in` is false, so that a run touching the right
    // edge is closed as well.
    for (int x = 0; x <= image.width(); ++x) {
        const bool in = x < image.width() && image.pixel(x, y) == colour;
        if (in && start < 0) {
            start = x;
        } else if (!in && start >= 0) {
            // The run covers start ... x - 1: pixels 10, 11 and 12 end at x = 13 and give (10 +
            // 12) / 2 = 11. A run of even width has its centre on a half.
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

bool hasRunAt(const std::vector<double>& centres, double x) {
    for (double centre : centres) {
        // One pixel of slack takes up the rounding of the mark and the half pixel of an even run.
        if (std::abs(centre - x) <= 1.0) {
            return true;
        }
    }
    return false;
}

// A row of partials 1 ... 10 of a fundamental.
std::vector<PitchView::Key> harmonicRow(int row, double fundamental, int64_t firstPartial) {
    std::vector<PitchView::Key> keys;
    for (int tag = 0; tag < 10; ++tag) {
        // Tag 0 takes `firstPartial` itself, so harmonicRow(2, 110.0, 4) holds partials 4 ... 13,
        // from 440 Hz to 1430 Hz.
        const int64_t partial = firstPartial + tag;
        keys.push_back({fundamental * static_cast<double>(partial), row, tag, partial, false});
    }
    return keys;
}

// Owns one view of a fixed size, so that lanes and axis come out the same in each test, and the
// check that compares its marks with the scale.
class PitchViewTest : public ::testing::Test {
  protected:
    void SetUp() override { view.resize(1000, 260); }

    // Every key that is placed has its mark, in its lane, where its cents put it.
    void expectMarksWhereTheirCentsAre(const QImage& image) {
        for (const PitchView::Key& key : view.keys()) {
            const Placement placement = pitchScale::placementOf(key.freq);
            // Such a key has no x to look at. A stray mark for it would go unnoticed here, so a
            // test that uses such keys has to look at their lane itself.
            if (placement == Placement::Omitted) {
                continue;
            }
            // Sounding wins over placement: a lit key past the cutoff is expected in the lit
            // colour, not the dimmed one.
            const QRgb colour = key.sounding ? view.colours().lit.rgb()
                                : placement == Placement::AtPitch
                                    ? view.colours().mark.rgb()
                                    : view.colours().aboveCutoff.rgb();
            const int y = view.laneRect(key.row).center().y();
            const double x = std::round(pitchScale::markX(view.axis(), key.freq));
            EXPECT_TRUE(hasRunAt(runCentres(image, y, colour), x))
                << "row " << key.row << " tag " << key.tag << " at " << key.freq << " Hz, x " << x;
        }
    }

    // Members are built in the order they are declared and a QWidget needs a QApplication, so this
    // line has to stay above `view`.
    QApplication& app = offscreenApp();  // before the widget
    PitchView view;
};

TEST(PitchScale, CentsFromA4) {
    const struct {
        double freq;
        double cents;
    } cases[] = {
        {440.0, 0.0},
        {880.0, 1200.0},
        {220.0, -1200.0},
        {660.0, 701.955},
        {261.6255653, -900.0},
        {27.5, -4800.0},
        {15000.0, 6109.578},
        {std::numeric_limits<double>::denorm_min(), -1200.0 * (1074 + std::log2(440.0))},
    };
    // The expected values are 1200 * log2(freq / 440); 660 Hz is a fifth up, 1200 * log2(1.5) =
    // 701.955. The smallest positive double is 2^-1074, which must still give a finite number of
    // cents.
    for (const auto& c : cases) {
        EXPECT_NEAR(pitchScale::centsFromA4(c.freq), c.cents, 0.5) << c.freq;
    }
}

TEST(PitchScale, PlacementOfEveryKindOfFrequency) {
    const struct {
        double freq;
        Placement placement;
    } cases[] = {
        {440.0, Placement::AtPitch},
        {15000.0, Placement::AtPitch},
        {std::nextafter(15000.0, kInf), Placement::AboveCutoff},
        {1.79e308, Placement::AboveCutoff},
        {kInf, Placement::Omitted},
        {-kInf, Placement::Omitted},
        {kNaN, Placement::Omitted},
        {0.0, Placement::Omitted},
        {-440.0, Placement::Omitted},
        {std::numeric_limits<double>::denorm_min(), Placement::AtPitch},
    };
    // The cutoff belongs to the pitched side: 15000 Hz is still at pitch and the next double above
    // it is not. Any positive finite frequency has a place, however small or large; zero,
    // negative, infinite and NaN ones have none.
    for (const auto& c : cases) {
        EXPECT_EQ(pitchScale::placementOf(c.freq), c.placement) << c.freq;
    }
}

TEST(PitchScale, AxisHoldsTheKeysWithASemitoneToSpare) {
    const std::vector<double> freqs = {220.0, 440.0, 659.0};
    const pitchScale::Axis axis = pitchScale::fitAxis(freqs, 10.0, 1010.0);
    // 220 Hz is at -1200 cents, and a semitone less is -1300.
    EXPECT_DOUBLE_EQ(axis.lowCents, -1300.0);
    // 659 Hz is at about 699.3 cents; with the semitone that makes 799.3, and the axis ends on the
    // whole semitone above, 800.
    EXPECT_DOUBLE_EQ(axis.highCents, 800.0);
    EXPECT_DOUBLE_EQ(axis.x(-1300.0), 10.0);
    EXPECT_DOUBLE_EQ(axis.x(800.0), 1010.0);
    EXPECT_FALSE(axis.hasCutoffBand);
}

TEST(PitchScale, TwelveToneLinesAndNames) {
    const std::vector<double> freqs = {220.0, 880.0};
    const pitchScale::Axis axis = pitchScale::fitAxis(freqs, 0.0, 1000.0);
    const std::vector<pitchScale::GridLine> lines = pitchScale::gridLines(axis);
    // The axis runs from -1300 to 1300 cents with a line each 100, both ends included: 2600 / 100
    // + 1 = 27.
    ASSERT_EQ(lines.size(), 27U);  // G#3 ... A#5
    const struct {
        std::size_t index;
        double cents;
        const char* name;
        bool isC;
    } cases[] = {
        {0, -1300.0, "G#3", false}, {1, -1200.0, "A3", false},  {4, -900.0, "C4", true},
        {5, -800.0, "C#4", false},  {13, 0.0, "A4", false},     {16, 300.0, "C5", true},
        {25, 1200.0, "A5", false},  {26, 1300.0, "A#5", false},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(lines[c.index].cents, c.cents) << c.name;
        EXPECT_EQ(lines[c.index].name, c.name);
        EXPECT_EQ(lines[c.index].isC, c.isC) << c.name;
    }
}

TEST(PitchScale, RatioToTheRowsFirstKey) {
    const struct {
        int64_t partial;
        int64_t first;
        const char* ratio;
    } cases[] = {
        {4, 4, "1/1"}, {5, 4, "5/4"},   {6, 4, "3/2"},   {10, 1, "10/1"}, {0, 5, "0/1"},
        {3, 0, "-"},   {-3, -6, "1/2"}, {-2, 4, "-1/2"}, {2, -4, "-1/2"},
    };
    // Ratios come in lowest terms with the sign on the numerator, so -3 over -6 is 1/2 and 2 over
    // -4 is -1/2. A first partial of 0 has no ratio and gives a dash.
    for (const auto& c : cases) {
        EXPECT_EQ(pitchScale::ratioToFirstKey(c.partial, c.first), c.ratio)
            << c.partial << " over " << c.first;
    }
}

TEST_F(PitchViewTest, EveryKeyMarkedWhereItsCentsAre) {
    std::vector<PitchView::Key> keys;
    for (const auto& row : {harmonicRow(1, 55.0, 1), harmonicRow(2, 110.0, 4),
                            harmonicRow(3, 27.5, 16), harmonicRow(4, 66.0, 2)}) {
        keys.insert(keys.end(), row.begin(), row.end());
    }
    view.setKeys(keys);
    const QImage image = draw(view);
    expectMarksWhereTheirCentsAre(image);
    // Row 1's first key, A1, is 3600 cents below A4 and sets the low end a semitone below it.
    EXPECT_DOUBLE_EQ(view.axis().lowCents, -3700.0);
}

TEST_F(PitchViewTest, OctaveLinesBehindTheKeys) {
    view.setKeys(harmonicRow(1, 110.0, 1));
    const QImage image = draw(view);
    // Row 3's lane holds no key, so each C line shows through it.
    const int y = view.laneRect(3).center().y();
    int octaves = 0;
    for (const pitchScale::GridLine& line : pitchScale::gridLines(view.axis())) {
        // Rounded to the pixel column the line is expected on; unlike the marks, lines are
        // compared at that exact pixel.
        const int x = static_cast<int>(std::lround(view.axis().x(line.cents)));
        const QRgb expected = line.isC ? view.colours().octave.rgb() : view.colours().grid.rgb();
        EXPECT_EQ(image.pixel(x, y), expected) << line.name;
        octaves += line.isC ? 1 : 0;
    }
    EXPECT_EQ(octaves, 4);  // C3 ... C6 between A2 and C#6
}

TEST_F(PitchViewTest, KeysAboveTheCutoffDimmedAndKeysWithoutPitchLeftOut) {
    // Row 1 climbs past the cutoff; row 2 holds every frequency with no place on the axis.
    std::vector<PitchView::Key> keys = harmonicRow(1, 2000.0, 1);
    // Partials of these keys are ordinary, so only the frequency can keep them off the axis.
    const double unplaced[] = {kInf, -kInf, kNaN, 0.0, -440.0};
    int tag = 0;
    for (double freq : unplaced) {
        keys.push_back({freq, 2, tag, tag + 1, false});
        ++tag;
    }
    view.setKeys(keys);
    ASSERT_TRUE(view.axis().hasCutoffBand);
    const QImage image = draw(view);
    expectMarksWhereTheirCentsAre(image);
    // Partials 8 ... 10 (16000 Hz and up) share the band past the cutoff line.
    const int bandX = static_cast<int>(std::lround(pitchScale::markX(view.axis(), 16000.0)));
    // Shows that the sampled column really lies past the cutoff line, so the colour found there is
    // that of the band.
    EXPECT_GT(bandX, std::lround(view.axis().x(pitchScale::centsFromA4(15000.0))));
    EXPECT_EQ(image.pixel(bandX, view.laneRect(1).center().y()), view.colours().aboveCutoff.rgb());
    const int y = view.laneRect(2).center().y();
    // The shared check skips keys without a place, so the lane is searched here for marks of
    // either colour.
    EXPECT_TRUE(runCentres(image, y, view.colours().mark.rgb()).empty());
    EXPECT_TRUE(runCentres(image, y, view.colours().aboveCutoff.rgb()).empty());
}

TEST_F(PitchViewTest, CascadedRowsSitAtTheirCompositeRatios) {
    // Row 1 a fifth up (3/2), row 2 a major third (5/4) on top of it: with cascade on, row 2's
    // first key sounds 220 * 15/8 = 412.5 Hz; with it off, 220 * 5/4 = 275 Hz.
    auto state = State::mint();
    ASSERT_NE(state, nullptr);
    state->setBaseFreq(220.0);
    for (bool cascade : {true, false}) {
        state->setCascade(cascade);
        // Powers of 2 bring the ratios into the octave: 2^-1 * 3 = 3/2 for row 1 and 2^-2 * 5 =
        // 5/4 for row 2.
        state->setPrimePowerInRow(1, 2, -1);
        state->setPrimePowerInRow(1, 3, 1);
        state->setPrimePowerInRow(2, 2, -2);
        state->setPrimePowerInRow(2, 5, 1);
        state->cascadeFromRow(1);
        const PitchKeys keys = pitchKeysOf(*state);
        view.setKeys(keys);
        // Ten keys a row, row 1 first, so index 10 is row 2's first key.
        const PitchView::Key& row2First = keys[10];
        EXPECT_NEAR(row2First.freq, cascade ? 412.5 : 275.0, 1e-9);
        EXPECT_NEAR(pitchScale::centsFromA4(row2First.freq), cascade ? -111.731 : -813.686, 1e-3);
        expectMarksWhereTheirCentsAre(draw(view));
        const auto rows = latticeRowsOf(*state);
        // 15/8 is 2^-3 * 3 * 5: the three comes from row 1 and is there only with cascade on,
        // while the five is row 2's own. Index 1 is row 2 here.
        EXPECT_EQ(rows[1].x3, cascade ? 1 : 0);
        EXPECT_EQ(rows[1].x5, 1);
        EXPECT_EQ(rows[1].ratio, cascade ? QStringLiteral("15 / 8") : QStringLiteral("5 / 4"));
    }
}

TEST_F(PitchViewTest, SoundingKeysLightUpUntilTheyEnd) {
    view.setKeys(harmonicRow(2, 110.0, 1));
    view.setSounding(2, 3, true);
    view.setSounding(2, 7, true);
    view.setSounding(2, 7, false);
    view.setSounding(1, 3, true);  // no such key: nothing changes
    const QImage image = draw(view);
    expectMarksWhereTheirCentsAre(image);
    const int y = view.laneRect(2).center().y();
    EXPECT_EQ(runCentres(image, y, view.colours().lit.rgb()).size(), 1U);
    // Ten keys less the one still lit. The counts hold because all ten lie below the cutoff and
    // far enough apart for their marks not to merge into one run.
    EXPECT_EQ(runCentres(image, y, view.colours().mark.rgb()).size(), 9U);
}

// Counts the paint events a widget receives and the area they cover.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            area = area.united(static_cast<QPaintEvent*>(event)->rect());
        }
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
    int paints = 0;
    QRect area;
};

TEST_F(PitchViewTest, RepaintsOnlyWhatChanged) {
    const std::vector<PitchView::Key> keys = harmonicRow(1, 110.0, 1);
    view.setKeys(keys);
    view.show();
    // Delivers the paint that showing the view causes before the counter is installed, so that it
    // is not counted.
    QApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);

    view.setKeys(keys);
    // This key is already silent, and the keys set above are equal to those held; neither call may
    // ask for a repaint.
    view.setSounding(1, 4, false);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "nothing changed";

    view.setSounding(1, 4, true);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    // The united area equals the one mark's rectangle, so a repaint of the lane or of the whole
    // view would fail here.
    EXPECT_EQ(counter.area, view.markRect(view.keys()[4]));
    view.hide();
}

// The image under the marks is drawn once and kept: whatever changed since, the view looks as
// one that draws everything anew.
struct CachedCase {
    const char* name;
    std::function<void(PitchView&)> change;  // after the first paint
    qreal pixelRatio = 1.0;                  // of the image drawn into after the change
};

QImage drawAt(PitchView& view, qreal pixelRatio) {
    QImage image(view.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    // The image has `pixelRatio` times the pixels while the view goes on drawing in its own
    // coordinates: 1000 by 260 at ratio 2 fills 2000 by 520 pixels.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
// bytes.
void PrintTo(const CachedCase& c, std::ostream* out) {
    *out << c.name;
}

class CachedBackgroundTest : public ::testing::TestWithParam<CachedCase> {};

std::vector<PitchView::Key> keyboardWithCutoff() {
    std::vector<PitchView::Key> keys = harmonicRow(1, 110.0, 1);
    // Row 3 passes the cutoff from its eighth partial, 16000 Hz; the other rows stay below it, so
    // the background holds both kinds of marks.
    for (const std::vector<PitchView::Key>& row :
         {harmonicRow(2, 165.0, 3), harmonicRow(3, 2000.0, 1), harmonicRow(4, 55.0, 7)}) {
        keys.insert(keys.end(), row.begin(), row.end());
    }
    return keys;
}

// Lights marks in both ways the view offers, by key and by chord. The chord's frequencies are
// partials 2 ... 4 of row 1, and its 440 Hz is also the key lit first.
void lightSome(PitchView& view) {
    view.setSounding(1, 3, true);
    view.setSounding(3, 2, true);
    view.setSounding(3, 9, true);  // past the cutoff
    view.setChord({220.0, 330.0, 440.0});
}

TEST_P(CachedBackgroundTest, DrawsAsTheViewWithoutCache) {
    offscreenApp();
    PitchView cached;
    PitchView direct;
    // The reference: the same steps on a view that draws its background anew, so any difference in
    // the images comes from the cache.
    direct.setBackgroundCached(false);
    for (PitchView* view : {&cached, &direct}) {
        view->resize(1000, 260);
        view->setKeys(keyboardWithCutoff());
        drawAt(*view, 1.0);  // the cache is drawn here, before the change
        GetParam().change(*view);
    }
    const QImage image = drawAt(cached, GetParam().pixelRatio);
    EXPECT_EQ(image, drawAt(direct, GetParam().pixelRatio));
    EXPECT_EQ(image.size(), direct.size() * GetParam().pixelRatio);
}

// A paint of a few thin rectangles, as a run of notes asks, draws in each what a paint of the
// whole view draws there, and nothing outside them.
TEST(CachedBackgroundTest, APaintOfManyRectanglesDrawsEachAsTheWholeView) {
    offscreenApp();
    for (const qreal ratio : {1.0, 2.0}) {
        PitchView cached;
        cached.resize(1000, 260);
        cached.setKeys(keyboardWithCutoff());
        QImage image = drawAt(cached, ratio);
        // QImage shares its pixels until one copy is written to, so this one keeps the first
        // picture while `image` is painted on.
        const QImage before = image;
        lightSome(cached);
        const QRegion dirty = QRegion(100, 0, 3, 260) + QRegion(400, 30, 5, 200) +
                              QRegion(700, 100, 250, 40) + QRegion(990, 0, 10, 10);
        // QWidget::render puts the region's top left corner at the given offset, so passing that
        // same corner, here (100, 0), leaves each pixel where it was.
        cached.render(&image, dirty.boundingRect().topLeft(), dirty);  // in place
        const QImage whole = drawAt(cached, ratio);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The region is in the view's coordinates and x, y are image pixels: at ratio 2,
                // pixels 200 and 201 both belong to column 100.
                const bool inside = dirty.contains(
                    QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)));
                ASSERT_EQ(image.pixel(x, y), (inside ? whole : before).pixel(x, y))
                    << "at " << x << ", " << y << " of ratio " << ratio;
            }
        }
    }
}

const CachedCase kCachedCases[] = {
    {"NoMarksLit", [](PitchView&) {}},
    {"MarksLit", lightSome},
    {"MarksLitThenOut",
     [](PitchView& view) {
         lightSome(view);
         // Paints the lit marks once, so that putting them out has something to remove.
         drawAt(view, 1.0);
         view.setSounding(1, 3, false);
         view.setChord({});
     }},
    {"Resized",
     [](PitchView& view) {
         view.resize(640, 300);
         lightSome(view);
     }},
    {"DarkPalette",
     [](PitchView& view) {
         view.setPalette(themePalettes(view.palette())[1].palette);
         lightSome(view);
     }},
    {"LargerFont",
     [](PitchView& view) {
         QFont font = view.font();
         font.setPointSizeF(font.pointSizeF() * 1.5);
         view.setFont(font);
     }},
    {"OtherKeys",
     [](PitchView& view) {
         view.setKeys(harmonicRow(2, 98.0, 5));
         view.setSounding(2, 1, true);
     }},
    {"TwicePixelRatio", lightSome, 2.0},
};

INSTANTIATE_TEST_SUITE_P(States, CachedBackgroundTest, ::testing::ValuesIn(kCachedCases),
                         [](const ::testing::TestParamInfo<CachedCase>& c) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique in the suite.
                             return std::string(c.param.name);
                         });

}  // namespace
