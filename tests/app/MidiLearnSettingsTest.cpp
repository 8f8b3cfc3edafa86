/*
 * Checks that learnt MIDI controllers outlive the program and that bad stored ones do no harm. The
 * first test learns through one MidiLearn, looks at the written INI file, then hands what
 * loadSettings() returns to a second MidiLearn. The second puts chosen entries into the file and
 * compares the loaded bindings and logged lines. The last needs no file or fixture: it asks
 * valueFor() for the values at a controller's ends and middle.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/MidiLearn.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "tests/app/SettingsFixture.h"

namespace midiLearn {
// GoogleTest finds this through argument-dependent lookup, so it has to stay in Binding's
// namespace; a failed comparison then shows the control's name and numbers.
inline void PrintTo(const Binding& b, std::ostream* out) {
    *out << "{" << infoOf(b.control).name << ", controller " << b.controller << ", channel "
         << b.channel << "}";
}
}  // namespace midiLearn

namespace {

using midiLearn::Binding;
using midiLearn::Control;
using Bindings = std::vector<Binding>;
using Lines = std::vector<std::string>;

// Learnt, written to the settings file and read back as a new run reads it.
TEST_F(SettingsTest, LearntControllersSurviveARestart) {
    static SettingsStore settings;  // outlives the test, as the controllers keep it
    // A static is initialised once per process, so this assignment is what gives a repeated run
    // fresh settings.
    settings = SettingsStore(InstrumentSettings{});
    {
        MidiLearn learn;
        learn.useSettings(settings);
        learn.learn(Control::Volume);
        // The arguments are channel, controller, value, whereas a Binding puts the controller
        // before the channel: (1, 7, 0) comes back as {Volume, 7, 1}.
        learn.controllerMoved(1, 7, 0);
        learn.learn(Control::BaseFrequency);
        learn.controllerMoved(2, 1, 0);
        learn.learn(Control::Start);
        learn.controllerMoved(16, 119, 127);
        learn.learn(Control::Pop);
        learn.controllerMoved(16, 0, 127);
        // Bound just above and dropped again, so the file must hold no entry for pop.
        learn.forget(Control::Pop);
    }
    // The order counts when vectors are compared: Volume leads, although by name its keys sort
    // after those of baseFrequency and start.
    const Bindings learnt{
        {Control::Volume, 7, 1}, {Control::BaseFrequency, 1, 2}, {Control::Start, 119, 16}};
    ASSERT_TRUE(QFile::exists(settingsFile::path()));
    // Reading the file directly pins the key names; a save and load that both changed them would
    // still agree with each other, but would lose bindings already stored.
    const QSettings file(settingsFile::path(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("midiLearn/baseFrequency/controller")).toInt(), 1);
    EXPECT_EQ(file.value(QStringLiteral("midiLearn/baseFrequency/channel")).toInt(), 2);
    EXPECT_FALSE(file.contains(QStringLiteral("midiLearn/pop/controller")));

    // Drops what learning and saving logged, so the empty list expected below speaks for the load
    // alone.
    log.clear();
    static SettingsStore restarted;
    restarted = SettingsStore(loadSettings());
    EXPECT_EQ(log.lines(), Lines{});
    MidiLearn again;
    again.useSettings(restarted);
    EXPECT_EQ(again.bindings(), learnt);
    EXPECT_EQ(again.bindingOf(Control::Start), (Binding{Control::Start, 119, 16}));
}

// A bad binding is left out with one line; the rest of the settings and the good bindings stay.
TEST_F(SettingsTest, AStoredBindingThatIsNoneIsIgnoredWithALine) {
    // The entries put into the file, the bindings they should load as, and the exact lines logged;
    // no lines means a silent load.
    struct Case {
        std::map<QString, QVariant> stored;
        Bindings loaded;
        Lines lines;
    };
    const auto volume7 = std::map<QString, QVariant>{{"midiLearn/volume/controller", 7},
                                                     {"midiLearn/volume/channel", 1}};
    // Adds the good volume binding and a first note of 40 to a case's entries, so each case also
    // shows that these survive. Since insert() keeps keys already present, a case could override
    // the volume's.
    const auto with = [&volume7](std::map<QString, QVariant> more) {
        more.insert(volume7.begin(), volume7.end());
        more["midi/firstNote"] = 40;
        return more;
    };
    const Bindings justVolume{{Control::Volume, 7, 1}};
    // One line serves every unusable pair: a number past either limit, text such as "ten", or a
    // missing channel. Controllers stop at 119 because MIDI gives 120 ... 127 to channel mode
    // messages.
    const char* const outOfRange =
        "Stored MIDI controller of attack ignored: use a controller of 0 ... 119 on channel "
        "1 ... 16.";
    const Case cases[] = {
        {with({}), justVolume, {}},
        {with({{"midiLearn/loudness/controller", 8}, {"midiLearn/loudness/channel", 1}}),
         justVolume,
         {"Stored MIDI controller of \"loudness\" ignored: no control has that name."}},
        {with({{"midiLearn/attack/controller", 120}, {"midiLearn/attack/channel", 1}}),
         justVolume,
         {outOfRange}},
        {with({{"midiLearn/attack/controller", -1}, {"midiLearn/attack/channel", 1}}),
         justVolume,
         {outOfRange}},
        {with({{"midiLearn/attack/controller", 10}, {"midiLearn/attack/channel", 0}}),
         justVolume,
         {outOfRange}},
        {with({{"midiLearn/attack/controller", 10}, {"midiLearn/attack/channel", 17}}),
         justVolume,
         {outOfRange}},
        {with({{"midiLearn/attack/controller", "ten"}, {"midiLearn/attack/channel", 1}}),
         justVolume,
         {outOfRange}},
        {with({{"midiLearn/attack/controller", 10}}), justVolume, {outOfRange}},
        {with({{"midiLearn/attack/controller", 119}, {"midiLearn/attack/channel", 16}}),
         {{Control::Volume, 7, 1}, {Control::Attack, 119, 16}},
         {}},
        // Read in the file's order: attack's comes first, and keeps the controller.
        {with({{"midiLearn/attack/controller", 7}, {"midiLearn/attack/channel", 1}}),
         {{Control::Attack, 7, 1}},
         {"Stored MIDI controller of volume ignored: controller 7 on channel 1 moves attack."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "kept" : c.lines.front());
        store(c.stored);
        // Must come after store() and before the load, so that only the load's lines are compared.
        log.clear();
        const InstrumentSettings loaded = loadSettings();
        EXPECT_EQ(loaded.midiLearn, c.loaded);
        EXPECT_EQ(loaded.midiFirstNote, 40);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// The continuous controls' values at the controller's ends and middle, by their bounds.
TEST(MidiLearnControls, ContinuousControlsSpanTheirBounds) {
    // Linear controls give low + (high - low) * value / 127, so 64 lies just above the middle:
    // Volume gets 5 + 45 * 64 / 127, about 27.68.
    const struct {
        Control control;
        double at0;
        double at64;
        double at127;
    } cases[] = {
        {Control::Volume, 5.0, 5.0 + 45.0 * 64 / 127, 50.0},
        {Control::Attack, 1.0, 1.0 + 9999.0 * 64 / 127, 10000.0},
        {Control::Release, 1.0, 1.0 + 9999.0 * 64 / 127, 10000.0},
        {Control::Glide, 0.0, 10000.0 * 64 / 127, 10000.0},
        // A log scale: 10 Hz times 100^(64/127).
        {Control::BaseFrequency, 10.0, 101.8296, 1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(midiLearn::infoOf(c.control).title);
        EXPECT_NEAR(midiLearn::valueFor(c.control, 0), c.at0, 1e-9);
        // Looser than at the ends, because the base frequency's 101.8296 is rounded to four
        // decimals.
        EXPECT_NEAR(midiLearn::valueFor(c.control, 64), c.at64, 1e-4);
        EXPECT_NEAR(midiLearn::valueFor(c.control, 127), c.at127, 1e-9);
    }
}

}  // namespace
