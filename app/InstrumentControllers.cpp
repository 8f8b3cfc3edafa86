/*
 * Builds the controllers around the instrument's form and joins them with Qt connections, after
 * which signals do most of the work. MIDI input flows from midi_ into held_ and its maps, and the
 * notes held_ starts, ends and retunes flow on to midiOutput_, while the pitch views follow what
 * sounds. Signals from glue_ tell the panels when the output starts and stops. The constructor has
 * to make sound_ before the connect methods run, because they use it. startUp() then wakes the
 * glue and gives the generator, if there is one, its MIDI queue, key frequencies and sound
 * settings.
 */
#include "app/InstrumentControllers.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTabWidget>

#include <utility>

#include "app/InstrumentWindow.h"
#include "app/KeyboardNavigation.h"
#include "app/KeyboardPlayer.h"
#include "app/MidiSourceBox.h"
#include "app/SoundPanel.h"
#include "app/StatusAnnouncer.h"
#include "app/status/ElidedLabel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "ui_InstrumentWindow.h"

namespace {

// Among the instrument window's settings panels; docked on any other main window, so that the
// window's own form stays as it is laid out.
SoundPanel* addSoundPanel(QWidget& window) {
    // The most specific kind is asked first: the instrument window gets a settings tab, another
    // main window a dock, and any other widget just a child panel. A panel is returned in each
    // case, because the constructor goes on to use it without a null test.
    if (auto* instrument = qobject_cast<InstrumentWindow*>(&window)) {
        auto* panel = new SoundPanel(glue::gen, &window);
        instrument->addSettingsPanel(panel, QStringLiteral("Sound"), 0);  // the one used most
        // Being first does not make a tab the open one, so it is selected too.
        instrument->settingsTabs().setCurrentWidget(panel);
        return panel;
    }
    auto* const main = qobject_cast<QMainWindow*>(&window);
    if (main == nullptr) {
        return new SoundPanel(glue::gen, &window);
    }
    auto* dock = new QDockWidget(QStringLiteral("Sound"), main);
    // Qt's saveState() and restoreState() know a dock by its object name, so the name must be
    // unique in the window and stay the same between runs.
    dock->setObjectName(QStringLiteral("soundDock"));
    // DockWidgetClosable is left out, so the user can move or float the dock but has no button to
    // close it.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* panel = new SoundPanel(glue::gen, dock);
    dock->setWidget(panel);
    main->addDockWidget(Qt::RightDockWidgetArea, dock);
    return panel;
}

// The read-out of the rate in use, where the window has one.
QLineEdit* sampleRateField(QWidget& window) {
    // Looked up by name because not every window has the field. The result is null where it is
    // absent, which is why it is passed on as a pointer while its neighbours are references.
    return window.findChild<QLineEdit*>(QStringLiteral("sampleRateTextField"));
}

}  // namespace

InstrumentControllers::InstrumentControllers(InstrumentWindow& window)
    : InstrumentControllers(window, window.outlets()) {}

// Members are built in the order the class declares them, not as listed here. glue_ has to come
// before pitchViews_ and held_, which take it; held_ even asks it for the keys inside its own
// constructor. The callbacks read glue::gen and glue::db at each call, so either may be made or
// replaced later.
InstrumentControllers::InstrumentControllers(InstrumentWindow& instrumentWindow,
                                             Ui::InstrumentWindow& outlets)
    : glue_(instrumentWindow),
      midi_(*outlets.midiSourceChooser, *outlets.midiFirstNote),
      keyboardMap_(*outlets.midiLayout),
      audioOutput_({*outlets.audioBackEndChooser, *outlets.audioDeviceField,
                    *outlets.sliceFramesSetting, *outlets.sliceFramesTextField,
                    *outlets.underrunsTextField, sampleRateField(*outlets.keyboardGroup->window())},
                   glue::gen),
      pitchViews_(*outlets.pitchView, *outlets.latticeView, glue_),
      held_(glue_, glue::gen),
      midiOutput_(
          [](int row, int tag) { return glue::db ? glue::db->keyFreqInRow(row, tag) : 0.0; },
          *outlets.midiFirstNote),
      record_([] { return glue::gen ? static_cast<int>(glue::gen->outputStatus().sampleRate) : 0; },
              [](record::Recorder* recorder) {
                  // False tells the recorder's side that no tap was set, as there is no generator
                  // to set it on.
                  if (!glue::gen) {
                      return false;
                  }
                  glue::gen->setRecordingTap(recorder);
                  return true;
              }) {
    // Taken from a widget of the form, so the panels go to whatever top-level window the form
    // stands in.
    QWidget& window = *outlets.keyboardGroup->window();
    if (auto* instrument = qobject_cast<InstrumentWindow*>(&window)) {
        statusReports_ = std::make_unique<StatusReports>(instrument->messages(),
                                                         *instrument->statusArea().soundIndicator(),
                                                         glue_, *outlets.baseFreqTextField);
        new StatusAnnouncer(instrument->messages(), *instrument->statusArea().messageLabel());
    }
    // Must precede connectHeldNotes(), connectMidiOutput() and connectMidiLearn(), which all use
    // sound_.
    sound_ = addSoundPanel(window);
    keyboard_ = new KeyboardPlayer(
        [this](int row, int tag, bool down) { held_.computerKey(row, tag, down); }, window,
        *outlets.keyboardGroup, &glue_);
    keyboard_->setSilence([this] {
        // In Short mode no held or latched note exists to end, so the key does nothing there.
        // Otherwise the voices and the external synthesizer are both told, as each keeps its own
        // notes.
        if (held_.mode() != audio::voices::NoteMode::Short) {
            held_.silence();
            midiOutput_.endAllNotes();
        }
    });
    QObject::connect(&glue_, &GlueAll::aboutToUseOutput, &audioOutput_,
                     &AudioOutputPanel::handOverPreferences);
    // held_ connected itself to outputStarted and outputStopped in its constructor, and Qt runs
    // slots in the order of connection. It has therefore set up or ended its notes before the
    // panels connected here and below hear of the change.
    QObject::connect(&glue_, &GlueAll::outputStarted, &audioOutput_,
                     &AudioOutputPanel::outputStarted);
    QObject::connect(&glue_, &GlueAll::outputStopped, &audioOutput_,
                     &AudioOutputPanel::outputStopped);
    connectHeldNotes();
    connectMidiOutput();
    connectMidiLearn(outlets);
    addPanel(window, QStringLiteral("MIDI out"), midiOutput_.widget(), 2);  // after MIDI in
    addPanel(window, QStringLiteral("Record"), record_.widget());
    record_.giveShortcutTo(window);
    if (auto* instrument = qobject_cast<InstrumentWindow*>(&window)) {
        new KeyboardNavigation(*instrument);  // the window's, once every panel is in
    }
}

void InstrumentControllers::connectHeldNotes() {
    // Goes to midiKeyDown() and not keyDown(), so that the log lines of a flood of MIDI notes can
    // be coalesced.
    QObject::connect(&midi_, &MidiPanel::keyPlayed, &held_, &HeldNotes::midiKeyDown);
    QObject::connect(&midi_, &MidiPanel::keyReleased, &held_, &HeldNotes::keyUp);
    QObject::connect(&midi_, &MidiPanel::controlChanged, &held_, &HeldNotes::controlChange);
    QObject::connect(&midi_, &MidiPanel::firstNoteUsed, &held_, &HeldNotes::setMidiFirstNote);
    QObject::connect(&glue_, &GlueAll::outputStarted, &midi_, &MidiPanel::outputStarted);
    QObject::connect(&glue_, &GlueAll::outputStopped, &midi_, &MidiPanel::outputStopped);
    QObject::connect(sound_, &SoundPanel::modeChosen, &held_, &HeldNotes::setMode);
    QObject::connect(sound_, &SoundPanel::silenceClicked, &held_, &HeldNotes::silence);
    // Follows the engine's reports and not the key presses, so the views show a note until its
    // release has faded.
    QObject::connect(&held_, &HeldNotes::soundingChanged, &pitchViews_, &PitchViews::voiceSounding);
    connectKeyboardMap();
}

// A new map goes to midi_ and to held_, which passes it to its maps. The nearest keys found there
// come back to midi_, and the chord notes and bends midi_ reads go to the maps.
void InstrumentControllers::connectKeyboardMap() {
    QObject::connect(&keyboardMap_, &KeyboardMapForm::mapChanged, &midi_,
                     &MidiPanel::setKeyboardMap);
    QObject::connect(&keyboardMap_, &KeyboardMapForm::mapChanged, &held_,
                     &HeldNotes::setKeyboardMap);
    MapNotes& maps = held_.maps();
    QObject::connect(&maps, &MapNotes::nearestKeysChanged, &midi_, &MidiPanel::setNearestKeys);
    QObject::connect(&midi_, &MidiPanel::chordNoteOn, &maps, &MapNotes::chordNoteOn);
    QObject::connect(&midi_, &MidiPanel::chordNoteOff, &maps, &MapNotes::chordNoteOff);
    QObject::connect(&midi_, &MidiPanel::pitchBent, &maps, &MapNotes::pitchBend);
    QObject::connect(&maps, &MapNotes::chordSounded, &keyboardMap_, &KeyboardMapForm::showChord);
    QObject::connect(&maps, &MapNotes::chordNotesSounded, &pitchViews_, &PitchViews::showChord);
    // Program changes come by two ways: read by midi_ on the main thread, or read by the output's
    // callback and passed on by held_. Both end in the same slot, so they act alike.
    QObject::connect(&midi_, &MidiPanel::programChanged, &glue_, &GlueAll::programChange);
    QObject::connect(&held_, &HeldNotes::programChanged, &glue_, &GlueAll::programChange);
}

// Short notes go out as the key action plays them; held and latched ones as the voices are
// told to start and end them.
void InstrumentControllers::connectMidiOutput() {
    // The mode is read when the note sounds, not when the connection is made. In Held and Latch
    // mode the notes go out by held_'s signals below, and sending them here as well would risk
    // striking them twice.
    QObject::connect(&glue_, &GlueAll::noteSounded, &midiOutput_, [this](int row, int tag) {
        if (held_.mode() == audio::voices::NoteMode::Short) {
            midiOutput_.keyPlayed(row, tag);
        }
    });
    QObject::connect(&held_, &HeldNotes::noteStarted, &midiOutput_, &MidiOutputPanel::noteStarted);
    QObject::connect(&held_, &HeldNotes::noteEnded, &midiOutput_, &MidiOutputPanel::noteEnded);
    QObject::connect(&held_, &HeldNotes::noteRetuned, &midiOutput_, &MidiOutputPanel::keyRetuned);
    QObject::connect(&held_.maps(), &MapNotes::pitchBent, &midiOutput_,
                     &MidiOutputPanel::bendNotes);
    QObject::connect(&glue_, &GlueAll::keyboardChanged, &midiOutput_,
                     &MidiOutputPanel::keyboardChanged);
    QObject::connect(&glue_, &GlueAll::outputStarted, &midiOutput_, &MidiOutputPanel::followOutput);
    // Whatever else ended, nothing stays on at the synthesizer.
    QObject::connect(&glue_, &GlueAll::outputStopped, &midiOutput_, &MidiOutputPanel::endAllNotes);
    // held_ was connected to these two signals of sound_ earlier, in connectHeldNotes(), so it
    // ends its own notes first and endAllNotes() then clears whatever is left at the synthesizer.
    QObject::connect(sound_, &SoundPanel::silenceClicked, &midiOutput_,
                     &MidiOutputPanel::endAllNotes);
    QObject::connect(sound_, &SoundPanel::modeChosen, &midiOutput_, &MidiOutputPanel::endAllNotes);
}

void InstrumentControllers::connectMidiLearn(Ui::InstrumentWindow& outlets) {
    using Control = midiLearn::Control;
    Ui::SoundPanel& sound = sound_->outlets();
    // One row for each control that can be learned; a new one needs its Control value and its
    // widget here. The widgets come from two forms, the window's and the sound panel's, and must
    // not be null, since the loop dereferences them.
    const std::pair<Control, QWidget*> controls[] = {
        {Control::Volume, outlets.volumeControl},
        {Control::Attack, sound.attackSetting},
        {Control::Release, sound.releaseSetting},
        {Control::Glide, sound.glideSetting},
        {Control::BaseFrequency, outlets.baseFreqTextField},
        {Control::Cascade, outlets.cascadeCheckBox},
        {Control::Start, outlets.startAll},
        {Control::Stop, outlets.stopAll},
        {Control::Push, outlets.pushBaseOntoStack},
        {Control::Pop, outlets.popTopOfStack},
        {Control::Silence, sound.silenceButton},
        {Control::NoteMode, sound.noteModeChooser},
    };
    for (const auto& [control, widget] : controls) {
        midiLearn_.offer(control, *widget);
    }
    // A controller's movement may be read by midi_ or by the output's callback, so both sources
    // feed the learning; with one missing, a control would stop following whenever the other way
    // is in use.
    QObject::connect(&midi_, &MidiPanel::controllerMoved, &midiLearn_, &MidiLearn::controllerMoved);
    QObject::connect(&held_, &HeldNotes::controllerMoved, &midiLearn_, &MidiLearn::controllerMoved);
    if (auto* instrument = qobject_cast<InstrumentWindow*>(outlets.keyboardGroup->window())) {
        // The message list is the context object, so the connection, and with it the captured
        // window pointer, is dropped when the list is destroyed.
        QObject::connect(&midiLearn_, &MidiLearn::told, &instrument->messages(),
                         [instrument](const QString& text) {
                             instrument->messages().raise(MessageKind::MidiLearn, {text});
                         });
    }
}

// Among the instrument window's settings panels; docked on any other main window.
void InstrumentControllers::addPanel(QWidget& window, const QString& title, QWidget* panel,
                                     int index) {
    // index places the panel among the settings tabs and has no effect on a dock. On a widget that
    // is neither kind of window the panel is not placed at all.
    if (auto* instrument = qobject_cast<InstrumentWindow*>(&window)) {
        instrument->addSettingsPanel(panel, title, index);
        return;
    }
    auto* const main = qobject_cast<QMainWindow*>(&window);
    if (main == nullptr) {
        return;
    }
    auto* const dock = new QDockWidget(title, main);
    // Built from the title to keep the names apart, for example "Record dock" and "MIDI out dock";
    // two panels with one title would share a name, and Qt could not tell them apart when
    // restoring a layout.
    dock->setObjectName(title + QStringLiteral(" dock"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // setWidget() makes the dock the panel's parent.
    dock->setWidget(panel);
    main->addDockWidget(Qt::RightDockWidgetArea, dock);
}

void InstrumentControllers::startUp(GlueAll::OutputOpening opening) {
    // Comes first, because the steps after it look at the generator and the keyboard data. The
    // generator is still tested, as it may be missing even then. The lambda tests it again at each
    // call, since it runs later, when the generator may have gone.
    glue_.awakeFromNib(opening);
    if (glue::gen) {
        // MIDI goes into the voices from the MIDI thread while the output runs.
        midi_.playThroughOutput(glue::gen->midiQueue(),
                                [] { return glue::gen && glue::gen->outputTakesMidi(); });
    }
    audioOutput_.showOutputStatus();
    // The engine needs the frequencies of the keys before it can sound them; without a generator
    // or keyboard data this call does nothing.
    held_.publishKeys();
    sound_->apply();
}

// The status is read after the attempt, so the panel shows what came of it.
void InstrumentControllers::openOutput() {
    glue_.openOutput();
    audioOutput_.showOutputStatus();
}

// The connections are already made by the constructor, so a change that a panel signals while it
// takes its settings finds its receivers. A new panel with settings of its own has to be added
// here.
void InstrumentControllers::useSettings(SettingsStore& settings) {
    midi_.useSettings(settings);
    keyboardMap_.useSettings(settings);
    audioOutput_.useSettings(settings);
    sound_->useSettings(settings);
    midiOutput_.useSettings(settings);
    record_.useSettings(settings);
    midiLearn_.useSettings(settings);
}
