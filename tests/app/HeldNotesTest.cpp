/*
 * Plays notes on the shared instrument window by mouse, by computer key and by direct calls to
 * HeldNotes, and checks what starts them, what keeps them on and what ends them in the Short, Held
 * and Latch modes. The fixture starts the output, focuses the keyboard area and chooses Held, in
 * that order, and goes back to Short afterwards because the window outlives a test. Results are
 * read from the log, the signals, the key buttons and the pitch view. The last tests render an
 * engine of their own slice by slice, so that they can examine samples without waiting for an
 * output.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/KeyboardPlayer.h"
#include "app/SoundPanel.h"
#include "audio/Generator.h"
#include "tests/app/InstrumentFixture.h"
#include "tests/support/PitchEstimate.h"

using audio::voices::NoteMode;
using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

HeldNotes& held() {
    return Instrument::controllers().heldNotes();
}

SoundPanel& sound() {
    return Instrument::controllers().sound();
}

// The expected log line, where %f prints six decimals: 330.0 becomes "freq = 330.000000". Left
// out, the velocity is the one that mouse and computer keys play with.
std::string voiceLine(double freq, int velocity = HeldNotes::kKeyVelocity) {
    return QString::asprintf("voice note on with freq = %f, velocity %d", freq, velocity)
        .toStdString();
}

// A computer key as the window system delivers it: to the widget with the focus.
void computerKey(QEvent::Type type, int key) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = &Instrument::window();
    }
    // The three zeros are the native scan code, virtual key and modifiers. sendEvent returns after
    // delivery, so the event can live on the stack and its direct effects can be checked on the
    // next line.
    QKeyEvent event(type, key, Qt::NoModifier, 0, 0, 0);
    QApplication::sendEvent(target, &event);
}

QPushButton* key(int row, int tag) {
    return Instrument::glue().key(row, tag);
}

// The window with its output running and the keyboard area holding the focus, in `mode`.
class HeldNotesTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        click(ui().startAll);
        ASSERT_TRUE(glue::running);
        // The corner of the group box, which must take the focus: computerKey sends its events to
        // the focused widget, so a test that began in a number field would type there.
        QTest::mouseClick(ui().keyboardGroup, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
        sound().chooseMode(NoteMode::Held);
        ASSERT_EQ(held().mode(), NoteMode::Held);
        // Cleared last, so that a test can compare the whole log with the lines it caused itself.
        log.clear();
    }
    void TearDown() override {
        // The mode is state of the shared window. Left in Held, it would break the tests that
        // expect Short at the start.
        sound().chooseMode(NoteMode::Short);
        InstrumentTest::TearDown();
    }
};

// Without the fixture, which would choose Held and so hide the default mode this test reads.
TEST(SoundBox, IsASettingsPanelWithShortNotesByDefault) {
    QTabWidget& tabs = Instrument::window().settingsTabs();
    const int index = tabs.indexOf(&sound());
    // indexOf gives -1 for a widget that is no page of the tabs.
    ASSERT_GE(index, 0);
    EXPECT_EQ(tabs.tabText(index), "Sound");
    EXPECT_EQ(held().mode(), NoteMode::Short);
    EXPECT_EQ(sound().outlets().noteModeChooser->currentText(), "Short");
    EXPECT_FALSE(sound().outlets().silenceButton->isEnabled());
    EXPECT_EQ(sound().outlets().attackSetting->value(), 5);
    EXPECT_EQ(sound().outlets().releaseSetting->value(), 150);
    EXPECT_EQ(sound().outlets().glideSetting->value(), 30);
}

TEST_F(HeldNotesTest, ShortcutsAndTheChooserSwitchTheModeAndEndTheNotes) {
    struct Case {
        Qt::Key key;
        NoteMode mode;
        const char* title;
        bool silence;
    };
    // The fixture starts in Held, so this order makes each shortcut a real change of mode, and the
    // last one returns to where it began.
    const Case cases[] = {
        {Qt::Key_3, NoteMode::Latch, "Latch", true},
        {Qt::Key_1, NoteMode::Short, "Short", false},
        {Qt::Key_2, NoteMode::Held, "Held", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        held().keyDown(2, 3, 90);
        // Kept just for the failure message. It isn't asserted, since the third round presses its
        // key in Short mode, where no held note is expected.
        const bool sounded = held().noteOn(2, 3);
        QTest::keyClick(&Instrument::window(), c.key, Qt::ControlModifier);
        EXPECT_EQ(held().mode(), c.mode);
        EXPECT_EQ(sound().outlets().noteModeChooser->currentText(), c.title);
        EXPECT_EQ(sound().outlets().silenceButton->isEnabled(), c.silence);
        EXPECT_FALSE(held().noteOn(2, 3)) << "sounded before: " << sounded;
        // Lifts the key that the change of mode silenced, so that the next round's keyDown is a
        // new press.
        held().keyUp(2, 3);
    }
}

TEST_F(HeldNotesTest, AMouseKeySoundsFromPressToReleaseAndIsTheLastNote) {
    QTest::mousePress(key(2, 4), Qt::LeftButton);
    EXPECT_TRUE(held().noteOn(2, 4));
    // Row 2 starts at partial 11, so tag 4 is partial 15, and 15 x 22 Hz is 330 Hz.
    EXPECT_EQ(log.lines(), Lines{voiceLine(330.0)});
    EXPECT_EQ(glue::lastNote, 330.0);
    EXPECT_EQ(shownLastNote(), "330.000000");
    EXPECT_TRUE(key(2, 4)->isDown());
    QTest::mouseRelease(key(2, 4), Qt::LeftButton);
    EXPECT_FALSE(held().noteOn(2, 4));
    // No short note was rendered into the ring by the click.
    EXPECT_EQ(log.lines(), Lines{voiceLine(330.0)});
}

// What other synthesizers are told: each note's start with its velocity and its end, whatever
// ends it, and a new pitch for the notes that sound while the keyboard changes.
TEST_F(HeldNotesTest, NotesGoOutAsTheyStartAndEnd) {
    // The spies record the arguments of each signal, so the order of row, tag and third value is
    // checked too.
    QSignalSpy started(&held(), &HeldNotes::noteStarted);
    QSignalSpy ended(&held(), &HeldNotes::noteEnded);
    QSignalSpy retuned(&held(), &HeldNotes::noteRetuned);
    QTest::mousePress(key(2, 4), Qt::LeftButton);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0), (QVariantList{2, 4, HeldNotes::kKeyVelocity}));
    // Set directly in the database, past the window's own edit, so publishKeys has to be called by
    // hand before the sounding note learns its new pitch.
    glue::db->setBaseFreq(44.0);
    held().publishKeys();
    ASSERT_EQ(retuned.count(), 1);
    EXPECT_EQ(retuned.at(0), (QVariantList{2, 4, glue::db->keyFreqInRow(2, 4)}));
    QTest::mouseRelease(key(2, 4), Qt::LeftButton);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0), (QVariantList{2, 4}));

    // The mouse note above has ended, so the counts go on from one: two latched notes make three
    // starts, and the silence button ends both, which makes three ends.
    sound().chooseMode(NoteMode::Latch);
    click(key(1, 0));
    click(key(3, 9));
    click(sound().outlets().silenceButton);
    EXPECT_EQ(started.count(), 3);
    EXPECT_EQ(ended.count(), 3);
}

TEST_F(HeldNotesTest, AComputerKeySoundsUntilItComesUpWhereverTheFocusWent) {
    // Q and W are the first two keys of row 2: partials 11 and 12 of 22 Hz, thus 242 and 264 Hz in
    // the log below.
    computerKey(QEvent::KeyPress, Qt::Key_Q);
    EXPECT_TRUE(held().noteOn(2, 0));
    computerKey(QEvent::KeyPress, Qt::Key_W);
    EXPECT_TRUE(held().noteOn(2, 1));
    computerKey(QEvent::KeyRelease, Qt::Key_Q);
    EXPECT_FALSE(held().noteOn(2, 0));
    EXPECT_TRUE(held().noteOn(2, 1));
    EXPECT_EQ(log.lines(), (Lines{voiceLine(242.0), voiceLine(264.0)}));
    // The caret goes into a number field while W is held: W still ends its note.
    ui().baseFreqTextField->setFocus();
    // computerKey follows the focus, so this release is delivered to the number field and not to
    // the keyboard area that saw the press.
    computerKey(QEvent::KeyRelease, Qt::Key_W);
    EXPECT_FALSE(held().noteOn(2, 1));
}

TEST_F(HeldNotesTest, AStoppedOutputPlaysNothingAndSaysSo) {
    click(ui().stopAll);
    // Drops what stopping the output logged, so that the refusals stand alone.
    log.clear();
    computerKey(QEvent::KeyPress, Qt::Key_A);
    computerKey(QEvent::KeyRelease, Qt::Key_A);
    QTest::mousePress(key(3, 1), Qt::LeftButton);
    QTest::mouseRelease(key(3, 1), Qt::LeftButton);
    EXPECT_FALSE(held().noteOn(3, 0));
    EXPECT_FALSE(held().noteOn(3, 1));
    // One line for each refused press; the releases add none.
    EXPECT_EQ(log.lines(), (Lines{"output unit not running", "output unit not running"}));
    // A refused note must not count as the last one, neither in the value nor in the field that
    // shows it.
    EXPECT_EQ(glue::lastNote, 22.0);
    EXPECT_EQ(text("lastNoteTextField"), "");
}

TEST_F(HeldNotesTest, TheCutoffIsCheckedAsTheKeyActionChecksIt) {
    // Row 1's first key becomes partial 700, which at 22 Hz is 15400 Hz and beyond the cutoff.
    typeInto(Instrument::row(1).stepPartial(), "700");
    log.clear();
    held().keyDown(1, 0, 100);
    EXPECT_FALSE(held().noteOn(1, 0));
    EXPECT_EQ(log.lines(), Lines{"frequency exceeds cutoff"});
}

TEST_F(HeldNotesTest, TheSustainPedalHoldsReleasedNotesUntilItLifts) {
    held().keyDown(3, 0, 100);
    // In MIDI, controller 64 is the sustain pedal: 127 presses it and 0 lifts it. The first note
    // is struck before the pedal goes down and the second after, as both must be held.
    held().controlChange(64, 127);
    held().keyUp(3, 0);
    held().keyDown(3, 2, 100);
    held().keyUp(3, 2);
    EXPECT_TRUE(held().noteOn(3, 0));
    EXPECT_TRUE(held().noteOn(3, 2));
    held().keyDown(3, 4, 100);  // still held as the pedal lifts
    held().controlChange(64, 0);
    EXPECT_FALSE(held().noteOn(3, 0));
    EXPECT_FALSE(held().noteOn(3, 2));
    EXPECT_TRUE(held().noteOn(3, 4));
    // Ends a note whose key was never released, which lifting the pedal must not do.
    held().controlChange(123, 0);  // all notes off
    EXPECT_FALSE(held().noteOn(3, 4));
}

TEST_F(HeldNotesTest, LatchedKeysToggleAndSilenceEndsThemAll) {
    sound().chooseMode(NoteMode::Latch);
    for (int tag : {0, 2, 4, 6}) {
        // A click is a press and a release. In Latch the release leaves the note on, so all four
        // sound together.
        QTest::mouseClick(key(4, tag), Qt::LeftButton);
    }
    for (int tag : {0, 2, 4, 6}) {
        EXPECT_TRUE(held().noteOn(4, tag)) << tag;
    }
    computerKey(QEvent::KeyPress, Qt::Key_Z);  // row 4's first key again: off
    computerKey(QEvent::KeyRelease, Qt::Key_Z);
    EXPECT_FALSE(held().noteOn(4, 0));
    // From the last of the four clicks: row 4 starts at partial 31, so tag 6 is partial 37, or 814
    // Hz.
    EXPECT_EQ(glue::lastNote, 22.0 * 37);  // the press that stopped a note is no new one
    click(sound().outlets().silenceButton);
    for (int tag : {2, 4, 6}) {
        EXPECT_FALSE(held().noteOn(4, tag)) << tag;
    }
}

TEST_F(HeldNotesTest, EscapeSilencesFromTheKeyboardAndGivesKeysBackFromAField) {
    sound().chooseMode(NoteMode::Latch);
    computerKey(QEvent::KeyPress, Qt::Key_X);
    ui().baseFreqTextField->setFocus();
    // With the caret in a field, the first Escape just returns the focus to the keyboard, and the
    // latched note goes on. The second Escape, sent to the keyboard, silences it.
    computerKey(QEvent::KeyPress, Qt::Key_Escape);
    QApplication::processEvents();  // the field gives its value back first
    EXPECT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
    EXPECT_TRUE(held().noteOn(4, 1));
    computerKey(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(held().noteOn(4, 1));
}

// X11 repeats a held key as release and press pairs with one timestamp: they keep its note on,
// and its last release ends the note once no press followed it.
TEST_F(HeldNotesTest, KeyRepeatsKeepAHeldNoteOn) {
    // Like computerKey, but with a timestamp, by which a release and the press that follows it are
    // known as one repeat.
    const auto send = [](QEvent::Type type, quint64 at) {
        QKeyEvent event(type, Qt::Key_X, Qt::NoModifier, 0, 0, 0);
        event.setTimestamp(at);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    send(QEvent::KeyPress, 1000);
    // Three repeats, at 1500, 1600 and 1700, each a release and a press at the same time.
    for (quint64 at = 1500; at < 1800; at += 100) {
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
    }
    // Twice the time allowed for a pair, so a release wrongly taken as the last would have ended
    // the note by now.
    QTest::qWait(2 * KeyboardPlayer::kRepeatPairMilliseconds);
    EXPECT_TRUE(held().noteOn(4, 1));
    const auto lines = log.lines();
    // One note-on line for the whole series: the repeats must neither end the note nor strike it
    // again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("voice note on with freq", 0) == 0;
                            }),
              1);
    send(QEvent::KeyRelease, 2000);
    // Waited for and not checked at once, since the release stays open until no press has followed
    // it.
    EXPECT_TRUE(QTest::qWaitFor([] { return !held().noteOn(4, 1); }, 1000));
}

TEST_F(HeldNotesTest, StopAndResetEndEveryNote) {
    const std::function<void()> ends[] = {
        [] { click(ui().stopAll); },
        [] { click(ui().reset); },
    };
    for (const auto& end : ends) {
        // The round with Stop leaves the output off, and a note can't start without it.
        if (!glue::running) {
            click(ui().startAll);
        }
        held().keyDown(1, 5, 100);
        ASSERT_TRUE(held().noteOn(1, 5));
        end();
        EXPECT_FALSE(held().noteOn(1, 5));
        // The note has ended but its key still counts as down, so it is lifted before the next
        // round presses it again.
        held().keyUp(1, 5);
    }
}

TEST_F(HeldNotesTest, EveryChangeOfTheKeyboardRetunesTheVoices) {
    QSignalSpy changes(&Instrument::glue(), &GlueAll::keyboardChanged);
    // Run in this order on one window, since some edits need the one before: the pop takes off
    // what the push put on, and the second click on the preset recalls what the first stored.
    const std::function<void()> edits[] = {
        [] { typeInto(Instrument::row(1).step(3), "1"); },
        [] { typeInto(Instrument::row(2).stepPartial(), "5"); },
        [] { typeInto(ui().baseFreqTextField, "30"); },
        [] { ui().cascadeCheckBox->click(); },
        [] { click(ui().pushBaseOntoStack); },  // changes nothing: no retune
        [] { click(ui().popTopOfStack); },
        [] { click(ui().preset00); },  // stores
        [] { click(ui().preset00); },  // recalls
        [] { click(ui().replaceBaseFreq); },
        [] { click(ui().reset); },
    };
    // One entry for each edit above, in the same order. The zeros are the push and the storing
    // click, which leave the pitches as they were.
    const int expected[] = {1, 1, 1, 1, 0, 1, 0, 1, 1, 1};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        changes.clear();
        edits[i]();
        // Reduced to whether the signal came at all, so an edit may send it more than once.
        EXPECT_EQ(changes.size() > 0 ? 1 : 0, expected[i]) << "edit " << i;
    }
}

// The view's keys lie in one list, ten to a row, with rows counted from one: row 2, tag 4 is entry
// (2 - 1) x 10 + 4 = 14.
bool litInPitchView(int row, int tag) {
    return ui().pitchView->keys().at(static_cast<std::size_t>((row - 1) * 10 + tag)).sounding;
}

// The pitch view lights a held or latched note from its start to the end of its release, as
// the voices of the running (null) output report them, long past a short note's length.
TEST_F(HeldNotesTest, ThePitchViewLightsANoteForAsLongAsItSounds) {
    struct Case {
        NoteMode mode;
        const char* title;
        // Held ends with the release itself, hence 0. Latch needs a second press, hence 1.
        int pressesToEnd;  // after the first press and release
    };
    const Case cases[] = {{NoteMode::Held, "Held", 0}, {NoteMode::Latch, "Latch", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        sound().chooseMode(c.mode);
        // Once set it stays set, so a moment in which the view and the voices disagreed is not
        // hidden by later agreement.
        bool mismatch = false;
        const QMetaObject::Connection watch =
            QObject::connect(&held(), &HeldNotes::soundingChanged, [&](int row, int tag, bool on) {
                mismatch = mismatch || litInPitchView(row, tag) != on;
            });
        QTest::mousePress(key(2, 4), Qt::LeftButton);
        // The voices' reports arrive through the event loop, so sounding turns true a little after
        // the press.
        ASSERT_TRUE(QTest::qWaitFor([] { return held().sounding(2, 4); }));
        EXPECT_TRUE(litInPitchView(2, 4));
        // Past a short note's length the note still sounds and is still lit.
        QTest::qWait(2 * glue::kNoteMilliseconds);
        EXPECT_TRUE(held().sounding(2, 4));
        EXPECT_TRUE(litInPitchView(2, 4));
        QTest::mouseRelease(key(2, 4), Qt::LeftButton);
        for (int i = 0; i < c.pressesToEnd; ++i) {
            EXPECT_TRUE(litInPitchView(2, 4)) << "latched";
            QTest::mousePress(key(2, 4), Qt::LeftButton);
            QTest::mouseRelease(key(2, 4), Qt::LeftButton);
        }
        // Read straight after the key came up, while the voice is still fading out.
        EXPECT_TRUE(litInPitchView(2, 4)) << "its release sounds still";
        ASSERT_TRUE(QTest::qWaitFor([] { return !held().sounding(2, 4); }));
        EXPECT_FALSE(litInPitchView(2, 4));
        EXPECT_FALSE(mismatch) << "lit exactly while the voices sounded it";
        // The slot writes to a variable of this round, so it must be gone before the round ends.
        QObject::disconnect(watch);
    }
}

TEST_F(HeldNotesTest, ShortModeClicksStillRenderIntoTheRing) {
    sound().chooseMode(NoteMode::Short);
    log.clear();
    click(key(1, 1));
    computerKey(QEvent::KeyPress, Qt::Key_3);
    computerKey(QEvent::KeyRelease, Qt::Key_3);
    // Partials 2 and 3 of 22 Hz: the mouse plays row 1's tag 1 and computer key 3 plays its tag 2.
    // A short note logs its rendering and no voice line.
    EXPECT_EQ(log.lines(), (Lines{"gen render called with freq = 44.000000",
                                  "gen render called with freq = 66.000000"}));
    EXPECT_FALSE(held().noteOn(1, 1));
}

// Held notes on an engine of the test's own, rendered here slice by slice as an output's
// callback would: the keys of the window play it, and its reports show on them.
class OwnVoices {
  public:
    static constexpr double kRate = 44100.0;
    static constexpr uint32_t kSlice = 64;

    // The engine needs its sample rate before it renders, and the current pitches of the keyboard
    // before a key is played.
    OwnVoices() {
        gen_->voices().prepare(kRate);
        notes_.setMode(NoteMode::Held);
        notes_.publishKeys();
    }
    // Runs while both members still exist, so leaving Held mode can end the notes on an engine
    // that is still there.
    ~OwnVoices() { notes_.setMode(NoteMode::Short); }

    HeldNotes& notes() { return notes_; }
    // Renders at least `seconds` and takes the reports; returns where the new samples begin.
    std::size_t play(double seconds) {
        const std::size_t first = samples.size();
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        // Whole slices, so the length is rounded up: 0.1 s is 4410 frames, which takes 69 slices,
        // or 4416 samples.
        for (std::size_t done = 0; done < frames; done += kSlice) {
            samples.resize(samples.size() + kSlice, 0.0f);
            // The address is taken after the resize, which may have moved the samples.
            gen_->voices().render(samples.data() + samples.size() - kSlice, nullptr, kSlice);
        }
        // After the rendering, whose reports bring sounding and the keys' look up to date. Without
        // this call they would stay as they were.
        notes_.takeReports();
        return first;
    }
    // The largest magnitude from that sample to the end of everything rendered so far, and 0 when
    // nothing lies there.
    double peak(std::size_t from) const {
        double most = 0.0;
        for (std::size_t i = from; i < samples.size(); ++i) {
            most = std::max(most, static_cast<double>(std::fabs(samples[i])));
        }
        return most;
    }

    std::vector<float> samples;

  private:
    // Declared before the notes, which are built with it. Members are destroyed in reverse, so the
    // notes also go first.
    std::unique_ptr<Generator> gen_ = std::make_unique<Generator>();
    HeldNotes notes_{Instrument::glue(), gen_};
};

TEST_F(HeldNotesTest, KeysShowPressedExactlyWhileTheirNotesSound) {
    sound().chooseMode(NoteMode::Short);  // the window's own notes stand aside
    OwnVoices voices;
    QPushButton* const pressed = key(2, 0);
    QTest::mousePress(pressed, Qt::LeftButton);
    // The index where this stretch begins. Within this test the name hides the function held().
    const std::size_t held = voices.play(0.1);
    EXPECT_TRUE(voices.notes().sounding(2, 0));
    EXPECT_GT(voices.peak(held), 0.1);
    QTest::mouseRelease(pressed, Qt::LeftButton);
    // Nothing has been rendered since the mouse came up, so the button must stay down although an
    // ordinary push button would have risen.
    EXPECT_TRUE(pressed->isDown()) << "the release is still sounding";
    voices.play(0.01);
    EXPECT_TRUE(voices.notes().sounding(2, 0));
    EXPECT_TRUE(pressed->isDown());
    const std::size_t after = voices.play(0.3);  // past the 150 ms release
    EXPECT_FALSE(voices.notes().sounding(2, 0));
    EXPECT_FALSE(pressed->isDown());
    // The release began 0.01 s before this last stretch, so its 150 ms are over about 0.14 s into
    // it. From 0.2 s on the samples must be exactly zero.
    EXPECT_EQ(voices.peak(after + static_cast<std::size_t>(0.2 * OwnVoices::kRate)), 0.0);
}

TEST_F(HeldNotesTest, ASoundingNoteGlidesWhenItsRowIsRetuned) {
    sound().chooseMode(NoteMode::Short);
    OwnVoices voices;
    voices.notes().keyDown(2, 0, 127);  // partial 11 of 22 Hz: 242 Hz
    const std::size_t before = voices.play(0.5);
    typeInto(Instrument::row(2).step(3), "1");
    const double retuned = glue::db->keyFreqInRow(2, 0);
    // Makes sure that the edit moved the pitch far enough for the two estimates below, each within
    // 0.5 Hz, to tell old from new.
    ASSERT_GT(std::fabs(retuned - 242.0), 50.0);
    // Leaves 0.1 s for the glide. Neither estimate covers this stretch, as its pitch is moving.
    const std::size_t after = voices.play(0.1);
    const std::size_t settled = voices.play(0.5);
    const double rate = OwnVoices::kRate;
    EXPECT_NEAR(capture::fundamental(voices.samples, before, after, rate, 242.0), 242.0, 0.5);
    EXPECT_NEAR(capture::fundamental(voices.samples, settled, voices.samples.size(), rate, retuned),
                retuned, 0.5);
    EXPECT_TRUE(voices.notes().sounding(2, 0)) << "a glide is no new note";
    voices.notes().keyUp(2, 0);
}

}  // namespace
