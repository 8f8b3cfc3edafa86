// MIDI learn in the whole instrument, offscreen, on a JACK server of the test's own: a control's
// context menu, opened from the keyboard, learns the next controller moved into the output's MIDI
// port, which then moves the control as the user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/KeyboardEdit.h"
#include "app/MidiLearn.h"
#include "app/NumberField.h"
#include "app/SoundPanel.h"
#include "app/status/StatusMessages.h"
#include "audio/Generator.h"
#include "model/State.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackTestServer.h"
#include "ui_InstrumentWindow.h"

namespace {

using midiLearn::Control;

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(44100, 256);
}

struct Rig {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    OutputClosedFirst closedFirst;
    int argc = 1;
    char name[32] = "justkeys_midi_learn_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    InstrumentControllers controllers{window};
    JackMidiSource source;  // the player's controller
    int moved = 0;          // control changes the learning was handed

    void setUp() {
        ASSERT_TRUE(serverStarted) << server.failure();
        controllers.startUp();
        controllers.glue().startAll(nullptr);
        ASSERT_TRUE(glue::running);
        ASSERT_TRUE(source.open("controller"));
        ASSERT_TRUE(source.connectTo("justkeys:midi_in"));
        // Connected after the learning's own, so that the count rises once it has acted.
        QObject::connect(&controllers.heldNotes(), &HeldNotes::controllerMoved,
                         [this] { ++moved; });
    }

    MidiLearn& learn() { return controllers.midiLearn(); }
    QString shown() const { return window.messages().shownText(); }

    // A control change on `channel` 1 ... 16, waited for until the learning has had it. One
    // played in a cycle the server missed may reach no one: it is sent again, up to three
    // times, as a controller sends its value again when moved (the same value is no new one).
    void move(int controller, int value, int channel = 1) {
        const int before = moved;
        const auto status = static_cast<unsigned char>(0xB0 + channel - 1);
        for (int sent = 1;; ++sent) {
            const std::uint64_t xruns = source.xruns();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return source.send({status, static_cast<unsigned char>(controller),
                                        static_cast<unsigned char>(value)});
                },
                5000));
            if (QTest::qWaitFor([&] { return moved > before; }, 10000)) {
                return;
            }
            const std::uint64_t missed = source.xruns() - xruns;
            ASSERT_TRUE(missed > 0 && sent < 3)
                << "controller " << controller << " never reached the instrument, sent " << sent
                << " times; the server missed " << missed << " cycles of the last";
        }
    }

    // The control's context menu as Shift+F10 opens it on the focused control.
    QMenu* openMenu(QWidget& control) {
        control.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&control, Qt::Key_F10, Qt::ShiftModifier);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // The context menu of a right click on `target`, a control or a part of one.
    static QMenu* rightClick(QWidget& target) {
        const QPoint centre = target.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, target.mapToGlobal(centre));
        QApplication::sendEvent(&target, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Chooses the menu's action by its object name; false when the menu has none.
    bool choose(QWidget& control, const char* action) {
        QMenu* const menu = openMenu(control);
        if (menu == nullptr) {
            return false;
        }
        auto* const chosen = menu->findChild<QAction*>(QString::fromLatin1(action));
        if (chosen == nullptr) {
            menu->close();
            return false;
        }
        chosen->trigger();
        menu->close();
        return true;
    }
};

// Learnt from controller 7, the volume follows it over its bounds.
TEST(MidiLearn, VolumeLearntFromController7FollowsItOverItsBounds) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.setUp());
    QSlider& volume = *rig.window.outlets().volumeControl;
    ASSERT_TRUE(rig.choose(volume, "learnMidiController"));
    EXPECT_EQ(rig.shown(), "Volume: move a MIDI controller to bind it (Escape cancels).");
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 100));
    EXPECT_EQ(rig.shown(), "Volume: MIDI controller 7 on channel 1.");
    ASSERT_EQ(rig.learn().bindings(), (std::vector<midiLearn::Binding>{{Control::Volume, 7, 1}}));
    EXPECT_EQ(volume.value(), 20) << "the move that binds only binds";
    const struct {
        int value;
        int volume;
    } cases[] = {{0, 5}, {64, 28}, {127, 50}, {1, 5}, {126, 50}, {63, 27}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(rig.move(7, c.value));
        EXPECT_EQ(volume.value(), c.volume) << "controller at " << c.value;
        EXPECT_EQ(glue::volume, c.volume) << "controller at " << c.value;
    }
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 127, 2));
    EXPECT_EQ(volume.value(), 27) << "channel 2's controller 7 is another one";
    rig.controllers.glue().stopAll(nullptr);
}

// The base frequency follows its controller on a log scale, entered as a typed one is.
TEST(MidiLearn, TheBaseFrequencyFollowsOnALogScale) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.setUp());
    NumberField& base = *rig.window.outlets().baseFreqTextField;
    std::vector<KeyboardEdit::Kind> edits;
    QObject::connect(&rig.controllers.glue(), &GlueAll::edited,
                     [&edits](KeyboardEdit edit) { edits.push_back(edit.kind); });
    ASSERT_TRUE(rig.choose(base, "learnMidiController"));
    ASSERT_NO_FATAL_FAILURE(rig.move(1, 0, 10));
    EXPECT_EQ(rig.shown(), "Base frequency: MIDI controller 1 on channel 10.");
    const struct {
        int value;
        double freq;
    } cases[] = {{64, 101.83}, {0, 10.0}, {127, 1000.0}, {127, 1000.0}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(rig.move(1, c.value, 10));
        EXPECT_EQ(glue::db->baseFreq(), c.freq) << "controller at " << c.value;
        EXPECT_EQ(base.value(), c.freq) << "controller at " << c.value;
    }
    EXPECT_EQ(edits, std::vector<KeyboardEdit::Kind>(3, KeyboardEdit::Kind::BaseFrequency))
        << "the same value again is no new entry";
    rig.controllers.glue().stopAll(nullptr);
}

// A button bound acts once as the value crosses 64 upward: not on the way down, not again while
// it stays above.
TEST(MidiLearn, AButtonActsOnceForEachCrossingUpward) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.setUp());
    Ui::InstrumentWindow& ui = rig.window.outlets();
    rig.controllers.sound().chooseMode(audio::voices::NoteMode::Short);
    QSignalSpy pushes(ui.pushBaseOntoStack, &QAbstractButton::clicked);
    QSignalSpy cascades(ui.cascadeCheckBox, &QCheckBox::stateChanged);
    QSignalSpy modes(rig.controllers.sound().outlets().noteModeChooser,
                     &QComboBox::currentIndexChanged);
    const struct {
        Control control;
        int controller;
        QSignalSpy& acted;
    } cases[] = {{Control::Push, 20, pushes},
                 {Control::Cascade, 21, cascades},
                 {Control::NoteMode, 22, modes}};
    const std::vector<int> values{127, 0, 100, 110, 127, 30, 63, 64, 64, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(midiLearn::infoOf(c.control).title);
        rig.learn().learn(c.control);
        for (int value : values) {  // the first one binds
            ASSERT_NO_FATAL_FAILURE(rig.move(c.controller, value, 3));
        }
        EXPECT_EQ(c.acted.count(), 2);
    }
    EXPECT_EQ(rig.controllers.sound().sound().noteMode, audio::voices::NoteMode::Latch)
        << "note mode moves on to the next mode at each press";
    rig.controllers.glue().stopAll(nullptr);
}

// Forgetting unbinds; Escape stops a learning; a controller learnt for a second control moves
// that one only, and the window says it was taken.
TEST(MidiLearn, ForgetEscapeAndTakingOver) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.setUp());
    QSlider& volume = *rig.window.outlets().volumeControl;
    QSpinBox& glide = *rig.controllers.sound().outlets().glideSetting;
    rig.learn().learn(Control::Volume);
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 0));
    QMenu* const menu = rig.openMenu(volume);
    ASSERT_NE(menu, nullptr);
    auto* const forget = menu->findChild<QAction*>(QStringLiteral("forgetMidiController"));
    ASSERT_NE(forget, nullptr);
    EXPECT_EQ(forget->text(), "&Forget MIDI controller 7 on channel 1");
    forget->trigger();
    menu->close();
    EXPECT_EQ(rig.shown(), "Volume: MIDI controller 7 on channel 1 forgotten.");
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 127));
    EXPECT_EQ(volume.value(), 20);
    QMenu* const unbound = rig.openMenu(volume);
    ASSERT_NE(unbound, nullptr);
    EXPECT_EQ(unbound->findChild<QAction*>(QStringLiteral("forgetMidiController")), nullptr);
    unbound->close();

    // A right click on the spin box's text offers the learning beside the text's own choices.
    QMenu* const glideMenu = Rig::rightClick(*glide.findChild<QLineEdit*>());
    ASSERT_NE(glideMenu, nullptr);
    auto* const learnGlide = glideMenu->findChild<QAction*>(QStringLiteral("learnMidiController"));
    ASSERT_NE(learnGlide, nullptr);
    EXPECT_GT(glideMenu->actions().size(), 2) << "the text's own choices are there too";
    learnGlide->trigger();
    glideMenu->close();
    QTest::keyClick(&glide, Qt::Key_Escape);
    EXPECT_EQ(rig.shown(), "Glide: no MIDI controller learnt.");
    EXPECT_EQ(glide.value(), 30) << "the Escape was the learning's alone";
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 127));
    EXPECT_TRUE(rig.learn().bindings().empty());

    rig.learn().learn(Control::Volume);
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 0));
    rig.learn().learn(Control::Glide);
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 0));
    EXPECT_EQ(rig.shown(), "Glide: MIDI controller 7 on channel 1, no longer Volume's.");
    ASSERT_NO_FATAL_FAILURE(rig.move(7, 127));
    EXPECT_EQ(glide.value(), 10000);
    EXPECT_EQ(volume.value(), 20) << "the volume's controller now moves the glide alone";
    rig.controllers.glue().stopAll(nullptr);
}

}  // namespace
