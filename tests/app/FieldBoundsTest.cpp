/*
 * Compares the ranges and choices that the window's widgets show with the constants in facts, so
 * that the two can't drift apart. One boundsOf reads a widget found by name, the other a setting
 * from the facts, and both give the same plain pair to compare. The choosers are compared entry by
 * entry, since their order counts too.
 */
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QSpinBox>

#include <optional>
#include <span>
#include <utility>

#include "facts/InstrumentFacts.h"
#include "tests/app/InstrumentFixture.h"

namespace {

// Both ends belong to the range.
struct Bounds {
    int lowest;
    int highest;
};

// A field's range as the window shows it; none when no spin box or slider has the name.
std::optional<Bounds> boundsOf(const QString& objectName) {
    // A missing name gives null, which both casts pass on as null, so it ends in nullopt like a
    // widget of another kind.
    QObject* const found = Instrument::window().findChild<QObject*>(objectName);
    if (auto* box = qobject_cast<QSpinBox*>(found)) {
        return Bounds{box->minimum(), box->maximum()};
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(found)) {
        return Bounds{slider->minimum(), slider->maximum()};
    }
    return std::nullopt;
}

template <typename T>
Bounds boundsOf(const facts::Setting<T>& setting) {
    // Widgets count in int, so a setting of another number type is converted before the
    // comparison; a fraction would be cut off.
    return {static_cast<int>(setting.lowest), static_cast<int>(setting.highest)};
}

TEST(FieldBoundsTest, EveryFieldTakesItsRangeFromTheFacts) {
    // A typed exponent or first partial may lie beyond its bounds, to be zeroed or refused.
    constexpr Bounds typedExponent{-facts::kTypedFieldLimit, facts::kTypedFieldLimit};
    // Just the lower end is widened for typing. The upper end stays the fact's own.
    constexpr Bounds typedPartial{-facts::kTypedFieldLimit, facts::kFirstPartial.highest};
    // The exponent fields are sampled, one row and one prime at a time, and not listed in full.
    const std::pair<QString, Bounds> fields[] = {
        {"volumeControl", boundsOf(facts::kVolume)},
        {"midiFirstNote", boundsOf(facts::kMidiFirstNote)},
        {"attackSetting", boundsOf(facts::kAttack)},
        {"releaseSetting", boundsOf(facts::kRelease)},
        {"glideSetting", boundsOf(facts::kGlide)},
        {"sliceFramesSetting", boundsOf(facts::kSliceFrames)},
        {"midiBendRangeField", boundsOf(facts::kBendRange)},
        {"row1Step2", typedExponent},
        {"row2Step3", typedExponent},
        {"row3Step5", typedExponent},
        {"row4Step7", typedExponent},
        {"row1StepPartial", typedPartial},
        {"row4StepPartial", typedPartial},
    };
    for (const auto& [name, expected] : fields) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<Bounds> shown = boundsOf(name);
        // Stops the test here, because the lines below read the optional.
        ASSERT_TRUE(shown.has_value()) << "no spin box or slider of this name";
        EXPECT_EQ(shown->lowest, expected.lowest);
        EXPECT_EQ(shown->highest, expected.highest);
    }
}

TEST(FieldBoundsTest, TheChoosersListTheNamedChoicesInTheirOrder) {
    const std::pair<QString, std::span<const facts::Choice>> choosers[] = {
        {"noteModeChooser", facts::kNoteModeChoices},
        {"timbreChooser", facts::kTimbreChoices},
    };
    for (const auto& [name, choices] : choosers) {
        SCOPED_TRACE(name.toStdString());
        auto* chooser = Instrument::window().findChild<QComboBox*>(name);
        ASSERT_NE(chooser, nullptr);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(chooser->count(), static_cast<int>(choices.size()));
        for (std::size_t i = 0; i < choices.size(); ++i) {
            EXPECT_EQ(chooser->itemText(static_cast<int>(i)),
                      QString::fromLatin1(choices[i].title));
        }
    }
}

}  // namespace
