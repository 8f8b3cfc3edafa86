#include "app/MidiPanel.h"

#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>

#include <string>
#include <utility>

#include "app/MidiSourceBox.h"
#include "app/Settings.h"
#include "audio/voices/NoteModes.h"
#include "platform/Log.h"
#include "platform/MidiInput.h"

namespace {

// RtMidi tells no one when a source port goes; it is looked for this often.
constexpr int kCheckMilliseconds = 1000;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A port's name is shown with its control characters escaped; the name itself is the item's
// data, which connecting uses.
QString shown(const std::string& name) {
    return text(platform::escapeControls(name));
}

}  // namespace

MidiPanel::MidiPanel(MidiSourceBox& sourceChooser, QSpinBox& firstNote, QObject* parent)
    : QObject(parent), sourceChooser_(sourceChooser), firstNote_(firstNote) {
    firstNote_.setRange(facts::kMidiFirstNote.lowest, facts::kMidiFirstNote.highest);
    firstNote_.setValue(map_.firstNote());
    nearestPlayed_.fill(NearestKeyMap::kNoKey);
    check_ = new QTimer(this);
    check_->setInterval(kCheckMilliseconds);
    connect(check_, &QTimer::timeout, this, &MidiPanel::checkSource);
    if (wake_.isValid()) {
        woken_ = new QSocketNotifier(wake_.fd(), QSocketNotifier::Read, this);
        connect(woken_, &QSocketNotifier::activated, this, [this] {
            if (wake_.take()) {
                takeMessages();
            }
        });
    }
    refreshSources();
    connect(&sourceChooser_, &MidiSourceBox::aboutToShowPopup, this, &MidiPanel::refreshSources);
    connect(&sourceChooser_, &QComboBox::activated, this, &MidiPanel::sourceChosen);
    connect(&firstNote_, &QSpinBox::valueChanged, this, &MidiPanel::firstNoteChanged);
}

MidiPanel::~MidiPanel() {
    check_->stop();
    input_.reset();
    delete woken_;  // before the wake's descriptor closes
}

bool MidiPanel::playThroughOutput(platform::MidiMessageQueue& queue,
                                  std::function<bool()> outputTakes) {
    if (input_) {
        return false;
    }
    messages_ = &queue;
    outputTakes_ = std::move(outputTakes);
    return true;
}

bool MidiPanel::openMidiInput() {
    if (input_) {
        return true;
    }
    auto input = std::make_unique<platform::MidiInput>();
    // On RtMidi's thread, or the JACK output's while it is stopped: only queue the message;
    // the output's callback plays it while it runs, else the main thread is woken once for all
    // that wait, and the key action runs there. The wake allocates nothing.
    const auto queue = [this](std::uint8_t status, int first, int second) {
        messages_->push(
            {{status, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)}, 3});
        if (!outputMayTake_.load() && !takePosted_.exchange(true, std::memory_order_acq_rel)) {
            wake_.wake();
        }
    };
    platform::MidiInput::Handlers handlers;
    handlers.noteOn = [queue](platform::MidiNoteOn noteOn) {
        queue(0x90, noteOn.note, noteOn.velocity);
    };
    handlers.noteOff = [queue](platform::MidiNoteOff noteOff) { queue(0x80, noteOff.note, 0); };
    handlers.controlChange = [queue](platform::MidiControlChange change) {
        queue(static_cast<std::uint8_t>(0xB0 | (change.channel & 0x0F)), change.controller,
              change.value);
    };
    handlers.pitchBend = [queue](platform::MidiPitchBend bend) {
        queue(0xE0, bend.value & 0x7F, bend.value >> 7);
    };
    handlers.programChange = [this](platform::MidiProgramChange change) {
        messages_->push({{0xC0, static_cast<std::uint8_t>(change.program), 0}, 2});
        if (!outputMayTake_.load() && !takePosted_.exchange(true, std::memory_order_acq_rel)) {
            wake_.wake();
        }
    };
    const bool opened = input->open(std::move(handlers));
    if (!opened) {
        return false;
    }
    input_ = std::move(input);
    check_->start();
    refreshSources();
    return true;
}

void MidiPanel::closeMidiInput() {
    check_->stop();
    input_.reset();
    refreshSources();
}

void MidiPanel::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    {
        const QSignalBlocker blocker(firstNote_);
        firstNote_.setValue(settings.values().midiFirstNote);
    }
    map_.setFirstNote(firstNote_.value());
    emit firstNoteUsed(map_.firstNote());
    if (input_ && !settings.values().midiSource.isEmpty()) {
        input_->connectTo(settings.values().midiSource.toStdString());
    }
    refreshSources();
}

void MidiPanel::takeMessages() {
    // Cleared first: a message queued from here on posts a take of its own.
    takePosted_.store(false, std::memory_order_release);
    if (outputTakes_ && outputTakes_()) {
        return;  // the queue is the output callback's
    }
    QElapsedTimer batch;
    batch.start();
    for (int taken = 0; taken < midiBatch::kMessages && batch.elapsed() < midiBatch::kMilliseconds;
         ++taken) {
        const auto message = messages_->pop();
        if (!message) {
            reportDropped();
            return;
        }
        play(*message);
    }
    if (!takePosted_.exchange(true, std::memory_order_acq_rel)) {
        wake_.wake();  // the rest at the next pass of the event loop
    }
    reportDropped();
}

void MidiPanel::play(const platform::MidiMessage& message) {
    if (message.size == 2 && (message.bytes[0] & 0xF0) == 0xC0) {
        emit programChanged(message.bytes[1]);
        return;
    }
    if (message.size != 3) {
        return;
    }
    switch (message.bytes[0] & 0xF0) {
        case 0xE0:
            emit pitchBent(message.bytes[2] << 7 | message.bytes[1]);
            break;
        case 0x90:
            noteOn(message.bytes[1], message.bytes[2]);
            break;
        case 0x80:
            noteOff(message.bytes[1]);
            break;
        case 0xB0:
            controlChange(message.bytes[1], message.bytes[2]);
            emit controllerMoved((message.bytes[0] & 0x0F) + 1, message.bytes[1], message.bytes[2]);
            break;
        default:
            break;
    }
}

void MidiPanel::reportDropped() {
    dropped_.tell(messages_->takeDropped());
}

void MidiPanel::noteOn(int note, int velocity) {
    if (velocity == 0) {
        noteOff(note);  // by convention
        return;
    }
    if (keyboardMap_ == facts::KeyboardMap::HarmonicChords) {
        emit chordNoteOn(note, velocity);
        return;
    }
    const std::optional<KeyPosition> key = keyOf(note);
    if (keyboardMap_ == facts::KeyboardMap::NearestKey && note >= 0 &&
        note < facts::kMidiNoteCount) {
        nearestPlayed_[static_cast<std::size_t>(note)] =
            static_cast<int8_t>(key ? MidiMap::indexOf(*key) : NearestKeyMap::kNoKey);
    }
    if (key) {
        emit keyPlayed(key->row, key->tag, velocity);
    }
}

// A note-off plays off the key its note-on played, whatever the nearest key is since.
void MidiPanel::noteOff(int note) {
    if (keyboardMap_ == facts::KeyboardMap::HarmonicChords) {
        emit chordNoteOff(note);
        return;
    }
    // Made in one piece: GCC's release build took a key reset and set again for one that may
    // be read uninitialized.
    const std::optional<KeyPosition> key = [&]() -> std::optional<KeyPosition> {
        if (keyboardMap_ != facts::KeyboardMap::NearestKey) {
            return map_.keyForNote(note);
        }
        if (note < 0 || note >= facts::kMidiNoteCount) {
            return std::nullopt;
        }
        const int8_t played =
            std::exchange(nearestPlayed_[static_cast<std::size_t>(note)], NearestKeyMap::kNoKey);
        if (played == NearestKeyMap::kNoKey) {
            return std::nullopt;
        }
        return KeyPosition{played / MidiMap::kKeysPerRow + 1, played % MidiMap::kKeysPerRow};
    }();
    if (key) {
        emit keyReleased(key->row, key->tag);
    }
}

std::optional<KeyPosition> MidiPanel::keyOf(int note) const {
    if (keyboardMap_ != facts::KeyboardMap::NearestKey) {
        return map_.keyForNote(note);
    }
    const int32_t index = nearest_.keyOf(note);
    if (index == NearestKeyMap::kNoKey) {
        return std::nullopt;
    }
    return KeyPosition{index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow};
}

void MidiPanel::setKeyboardMap(const facts::KeyboardMapSettings& settings) {
    if (settings.map != keyboardMap_) {
        nearestPlayed_.fill(NearestKeyMap::kNoKey);  // the notes were ended
    }
    keyboardMap_ = settings.map;
}

void MidiPanel::controlChange(int controller, int value) {
    if (controller == audio::voices::NoteModes::kSustainController ||
        controller == audio::voices::NoteModes::kAllNotesOffController) {
        emit controlChanged(controller, value);
    }
}

void MidiPanel::refreshSources() {
    const QSignalBlocker blocker(sourceChooser_);
    sourceChooser_.clear();
    sourceChooser_.addItem(QStringLiteral("none"));
    if (!input_) {
        return;
    }
    for (const std::string& port : input_->sourcePorts()) {
        sourceChooser_.addItem(shown(port), text(port));
    }
    const QString connected = text(input_->connectedPort());
    const int index = connected.isEmpty() ? 0 : sourceChooser_.findData(connected);
    sourceChooser_.setCurrentIndex(index < 0 ? 0 : index);
}

void MidiPanel::sourceChosen(int index) {
    if (!input_) {
        return;
    }
    // By place, not by text: the first entry is "none" whatever the ports are called.
    if (index <= 0) {
        input_->disconnect();
    } else {
        input_->connectTo(sourceChooser_.itemData(index).toString().toStdString());
    }
    refreshSources();
    if (settings_ != nullptr) {
        settings_->values().midiSource = text(input_->connectedPort());
        settings_->save();
    }
}

void MidiPanel::outputStarted() {
    outputMayTake_.store(outputTakes_ && outputTakes_());
    followOutput();
}

void MidiPanel::outputStopped() {
    outputMayTake_.store(false);
    takeMessages();  // what came as the output stopped
}

void MidiPanel::followOutput() {
    if (input_) {
        input_->followOutput();
    }
}

void MidiPanel::checkSource() {
    if (outputMayTake_.load() && !(outputTakes_ && outputTakes_())) {
        outputStopped();  // the output went without telling
    }
    if (outputMayTake_.load()) {
        reportDropped();  // also after a flood has ended
    } else {
        takeMessages();  // also what a wake missed as the output stopped
    }
    if (input_ && !input_->checkConnection()) {
        refreshSources();
    }
    followOutput();
    // A port lost with its JACK server comes back with the next server.
    if (input_ && !input_->isOpen() && input_->reopenOnJack()) {
        refreshSources();
    }
}

void MidiPanel::firstNoteChanged(int note) {
    map_.setFirstNote(note);
    emit firstNoteUsed(map_.firstNote());
    if (settings_ != nullptr) {
        settings_->values().midiFirstNote = map_.firstNote();
        settings_->save();
    }
}
