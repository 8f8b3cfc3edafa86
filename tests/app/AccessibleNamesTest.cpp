/*
 * Checks the window's accessible names against one hand-written table, keyed by object name. The
 * table is compared in both directions: one test walks the window's focusable widgets and looks
 * each up in the table, another walks the table and looks each entry up in the window, so a
 * control added, renamed or removed on one side alone makes a test fail. A last test follows the
 * status label, whose name changes with the message shown. All of them work on the window that
 * Instrument::window() returns.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <map>
#include <set>
#include <vector>

#include "app/status/ElidedLabel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "tests/app/InstrumentFixture.h"

// What a screen reader finds of each control: its accessible name, and for a box or a field the
// label it is labelled by, as Qt gives a buddy label's relation (a combo box's own name is its
// current item, by Qt's design on Linux; its accessibleName says what it is).
namespace {

// Holds bare pointers and owns nothing: they point to string literals or to the bytes kept in
// everyControl's static vector. Both are UTF-8, which is why the comparisons go through
// QString::fromUtf8.
struct Named {
    const char* name;   // the accessible name
    const char* label;  // the first label it is labelled by; nullptr: none needed
};

// Builds the expected table afresh on each call: fixed controls as literals, then the rows' and
// presets' entries in loops. A new control that takes focus and has an object name needs an entry
// here, with a label too if it is a combo box, spin box or line edit.
std::map<QString, Named> everyControl() {
    std::map<QString, Named> controls = {
        {"keyboardGroup", {"Keyboard (row 1 at the top)", nullptr}},
        {"startAll", {"Start", nullptr}},
        {"stopAll", {"Stop", nullptr}},
        {"reset", {"Reset", nullptr}},
        {"baseFreqTextField", {"Base frequency", "Base frequency (Hz)"}},
        {"replaceBaseFreq", {"Replace base frequency by last note", nullptr}},
        {"pushBaseOntoStack", {"Push base frequency onto stack", nullptr}},
        {"popTopOfStack", {"Pop base frequency from stack", nullptr}},
        {"topOfStackTextField", {"Top of stack", "Top of stack"}},
        {"stackDepthTextField", {"Stack depth", "Depth"}},
        {"cascadeCheckBox", {"Cascade", nullptr}},
        {"lastNoteTextField", {"Last note", "Last note (Hz)"}},
        {"volumeDecrease", {"Volume down", nullptr}},
        {"volumeControl", {"Volume", "Volume"}},
        {"volumeIncrease", {"Volume up", nullptr}},
        {"settingsTabs", {"Settings", nullptr}},
        {"viewsArea", {"Pitch views", nullptr}},
        {"noteModeChooser", {"Note mode", "Notes"}},
        {"timbreChooser", {"Timbre", "Timbre"}},
        {"attackSetting", {"Attack time", "Attack"}},
        {"releaseSetting", {"Release time", "Release"}},
        {"glideSetting", {"Glide time", "Glide"}},
        {"silenceButton", {"Silence", nullptr}},
        {"midiSourceChooser", {"MIDI source", "Source"}},
        {"midiFirstNote", {"MIDI first note", "First note"}},
        {"midiDestinationChooser", {"MIDI output destination", "Destination"}},
        {"midiTuningModeChooser", {"MIDI output tuning", "Tuning"}},
        {"midiBendRangeField", {"Pitch bend range in semitones", "Bend range"}},
        {"midiChannel10Box", {"Use channel 10 too", nullptr}},
        {"keyboardMapChooser", {"Keyboard map", "Keyboard map"}},
        {"referenceHzField", {"Reference frequency of A4", "Reference A4"}},
        {"nearestKeyToleranceField", {"Nearest key tolerance", "Tolerance"}},
        {"primeLimitChooser", {"Chord prime limit", "Prime limit"}},
        {"chordPlacementChooser", {"Chord placement", "Placement"}},
        {"bendRangeInField", {"Pitch bend range in, in semitones", "Bend range"}},
        {"chordLabel", {"Chord sounding", nullptr}},
        {"audioBackEndChooser", {"Audio back end", "Back end"}},
        {"audioDeviceField", {"Audio device", "Device"}},
        {"sliceFramesSetting", {"Slice length setting", "Slice length"}},
        {"sliceFramesTextField", {"Frames per slice", "Frames per slice"}},
        {"underrunsTextField", {"Underruns", "Underruns"}},
        {"recordButton", {"Record", nullptr}},
        {"recordFileTypeChooser", {"Recording file type", "File type"}},
        {"recordSampleFormatChooser", {"Recording sample format", "Samples"}},
        {"recordFileLabel", {"Recording file", nullptr}},
        {"dismissMessage", {"Dismiss this message", nullptr}},
        {"showMessages", {"Messages…", nullptr}},
        {"messageLines", {"Log lines", nullptr}},
    };
    // Static, so that the pointers in a returned table outlive the call. The vector is not cleared
    // between calls, since an earlier table may still point into it. A QByteArray keeps its bytes
    // in a heap block of its own, so pointers from constData() stay good even when the vector
    // grows and moves its elements.
    static std::vector<QByteArray> texts;  // the rows' names, kept for the table's pointers
    const auto keep = [](const QString& text) {
        texts.push_back(text.toUtf8());
        return texts.back().constData();
    };
    // One call adds 19 texts for each of the four rows and 12 for the presets, 88 in all.
    texts.reserve(4 * 18 * 2 + 12);
    // The same text as keyboardGroup's accessible name: row fields that have no label of their own
    // are expected to report the group as their label.
    const char* const keyboard = "Keyboard (row 1 at the top)";
    for (int row = 1; row <= 4; ++row) {
        const QString r = QStringLiteral("row%1").arg(row);
        for (int prime : {2, 3, 5, 7}) {
            // The exponent of 2 alone expects the row's own label: row1Step2 is labelled "Row 1",
            // while row1Step3 is labelled by the keyboard group.
            const char* label = prime == 2 ? keep(QStringLiteral("Row %1").arg(row)) : keyboard;
            controls[r + QStringLiteral("Step%1").arg(prime)] = {
                keep(QStringLiteral("Row %1 exponent of %2").arg(row).arg(prime)), label};
        }
        controls[r + "StepPartial"] = {keep(QStringLiteral("Row %1 first partial").arg(row)),
                                       keyboard};
        // Tags count from 0 and spoken key numbers from 1, so tag 0 of row 2 is "Row 2 key 1".
        for (int tag = 0; tag < 10; ++tag) {
            controls[keyName(row, tag)] = {
                keep(QStringLiteral("Row %1 key %2").arg(row).arg(tag + 1)), nullptr};
        }
        controls[r + "RatioTextField"] = {keep(QStringLiteral("Row %1 ratio").arg(row)), keyboard};
        controls[r + "PowersTextField"] = {keep(QStringLiteral("Row %1 prime powers").arg(row)),
                                           keyboard};
        controls[r + "CummTextField"] = {
            keep(QStringLiteral("Row %1 quotient or cascaded ratio").arg(row)), keyboard};
    }
    // Object names are zero-padded to two digits and count from 0, spoken names count from 1:
    // preset00 is "Preset 1" and preset11 is "Preset 12".
    for (int i = 0; i < 12; ++i) {
        controls[QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0'))] = {
            keep(QStringLiteral("Preset %1").arg(i + 1)), nullptr};
    }
    return controls;
}

// Every widget of the window a user can reach, its panels' and the Messages panel's included,
// but not Qt's own parts of a control (a spin box's line edit, a tab bar's scroll buttons).
std::vector<QWidget*> reachableWidgets() {
    // findChildren searches the whole tree below the window, so nested panels are covered without
    // being listed. It also returns Qt's internal children, which the name prefixes below filter
    // out.
    QList<QWidget*> all = Instrument::window().findChildren<QWidget*>();
    std::vector<QWidget*> reachable;
    for (QWidget* widget : all) {
        const QString name = widget->objectName();
        // A widget without an object name is skipped, as it could not be looked up in the table. A
        // focusable control left unnamed therefore goes unnoticed by the test, so new controls
        // need a name.
        if (widget->focusPolicy() == Qt::NoFocus || name.isEmpty() ||
            name.startsWith(QStringLiteral("qt_")) || name.startsWith(QStringLiteral("Scroll"))) {
            continue;
        }
        reachable.push_back(widget);
    }
    return reachable;
}

// The kinds of control that must have a label: their content is a value, which does not tell the
// user what the value is for.
bool isBoxOrField(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr;
}

// Covers the direction from window to table. EXPECT, not ASSERT, lets one run report all the
// missing entries together.
TEST(AccessibleNames, EveryReachableControlIsInTheTable) {
    const auto controls = everyControl();
    for (QWidget* widget : reachableWidgets()) {
        EXPECT_TRUE(controls.count(widget->objectName()) == 1)
            << widget->objectName().toStdString() << " (" << widget->metaObject()->className()
            << ") has no line in the table";
    }
}

// Covers the direction from table to window. findChild does not look at the focus policy, so an
// entry may also describe a control that reachableWidgets leaves out.
TEST(AccessibleNames, EveryControlSaysWhatItIsAndBoxesAndFieldsHaveTheirLabel) {
    for (const auto& [objectName, named] : everyControl()) {
        SCOPED_TRACE(objectName.toStdString());
        auto* widget = Instrument::window().findChild<QWidget*>(objectName);
        // A missing widget ends the whole test, since the lines below dereference it; the trace
        // names the entry at fault.
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        // A combo box says its current item; what it is, by its accessibleName.
        const QString name = qobject_cast<QComboBox*>(widget) != nullptr
                                 ? widget->accessibleName()
                                 : accessible->text(QAccessible::Name);
        EXPECT_EQ(name, QString::fromUtf8(named.name));
        const auto labels = accessible->relations(QAccessible::Label);
        // A null label in the table is a claim that none is needed, and it is checked: a box or
        // field entered that way fails here instead of slipping through.
        if (named.label == nullptr) {
            EXPECT_FALSE(isBoxOrField(widget)) << "a box or a field needs its label";
            continue;
        }
        // Stops before constFirst(), which must not be called on an empty list. Further labels, if
        // there are some, are not compared.
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.constFirst().first->text(QAccessible::Name),
                  QString::fromUtf8(named.label));
    }
}

TEST(AccessibleNames, TheStatusMessageIsTheMessageLabelsName) {
    StatusMessages& messages = Instrument::window().messages();
    QWidget& label = *Instrument::window().statusArea().messageLabel();
    const QStringList refused{QStringLiteral("1e")};
    messages.raise(MessageKind::BaseFreqRefused, refused);
    const QString shown = messages.shownText();
    // With an empty text the next check would compare little more than the bare prefix.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Status: ") + shown);
    // Other messages may be waiting behind the one raised here, so dismissing goes on until none
    // is shown; the label takes its idle name only then.
    while (messages.shown() != nullptr) {
        messages.dismissShown();
    }
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Status message"));
}

}  // namespace
