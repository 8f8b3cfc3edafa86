#include "app/MidiOutputPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/MidiSourceBox.h"
#include "app/Settings.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "platform/MidiOutput.h"

namespace {

// Plain notes and MTS notes go out on MIDI channel 1.
constexpr int kNoteChannel = 0;
// How often the port looks for the audio output's JACK client coming and going.
constexpr int kFollowMilliseconds = 1000;
// The longest message sent, all the keys' tunings at once, fits the output's own port.
static_assert(midiout::singleNoteTuningSize(MidiMap::kKeyCount) <=
              platform::MidiOutput::kLongestMessage);

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

bool valid(int row, int tag) {
    return row >= 1 && row <= facts::kRowCount && tag >= 0 && tag < MidiMap::kKeysPerRow;
}

// The bend that puts a sounding note on hz, clamped to the wheel.
int bendFor(double hz, int note, int rangeSemitones) {
    const double offset = (midiout::semitonesOf(hz) - note) / rangeSemitones;
    const long bend = std::lround(midiout::kBendCentre + offset * midiout::kBendCentre);
    return static_cast<int>(std::clamp<long>(bend, 0, midiout::kBendMax));
}

}  // namespace

MidiOutputPanel::MidiOutputPanel(std::function<double(int, int)> keyFreq, QSpinBox& firstNote,
                                 QObject* parent)
    : QObject(parent),
      keyFreq_(std::move(keyFreq)),
      firstNote_(firstNote),
      bendRangeSemitones_(midiout::kDefaultBendRangeSemitones) {
    buildControls();
    map_.setFirstNote(firstNote_.value());
    connect(&firstNote_, &QSpinBox::valueChanged, this, [this](int note) {
        // Notes that sound end on the note they started on.
        map_.setFirstNote(note);
        keyboardChanged();
    });
    for (std::size_t i = 0; i < shortNoteEnds_.size(); ++i) {
        QTimer* const end = new QTimer(this);
        end->setSingleShot(true);
        end->setInterval(kShortNoteMilliseconds);
        const int index = static_cast<int>(i);
        connect(end, &QTimer::timeout, this, [this, index] {
            noteEnded(index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow);
        });
        shortNoteEnds_[i] = end;
    }
    follow_ = new QTimer(this);
    follow_->setInterval(kFollowMilliseconds);
    connect(follow_, &QTimer::timeout, this, &MidiOutputPanel::followOutput);
    refreshDestinations();
}

MidiOutputPanel::~MidiOutputPanel() {
    closeMidiOutput();
    delete widget_;
}

void MidiOutputPanel::buildControls() {
    widget_ = new QWidget;
    widget_->setObjectName(QStringLiteral("midiOutputPanel"));
    auto* const form = new QFormLayout(widget_);
    destinations_ = new MidiSourceBox(widget_);
    destinations_->setObjectName(QStringLiteral("midiDestinationChooser"));
    destinations_->setAccessibleName(QStringLiteral("MIDI output destination"));
    form->addRow(QStringLiteral("Destination"), destinations_);
    mode_ = new QComboBox(widget_);
    mode_->setObjectName(QStringLiteral("midiTuningModeChooser"));
    mode_->setAccessibleName(QStringLiteral("MIDI output tuning"));
    mode_->addItems(midiTuningModeTitles());
    form->addRow(QStringLiteral("Tuning"), mode_);
    bendRange_ = new QSpinBox(widget_);
    bendRange_->setObjectName(QStringLiteral("midiBendRangeField"));
    bendRange_->setAccessibleName(QStringLiteral("Pitch bend range in semitones"));
    bendRange_->setRange(facts::kBendRange.lowest, facts::kBendRange.highest);
    bendRange_->setValue(bendRangeSemitones_);
    bendRange_->setSuffix(QStringLiteral(" semitones"));
    form->addRow(QStringLiteral("Bend range"), bendRange_);
    connect(destinations_, &MidiSourceBox::aboutToShowPopup, this,
            &MidiOutputPanel::refreshDestinations);
    connect(destinations_, &QComboBox::activated, this, &MidiOutputPanel::destinationChosen);
    connect(mode_, &QComboBox::activated, this, &MidiOutputPanel::modeChosen);
    connect(bendRange_, &QSpinBox::valueChanged, this, [this](int semitones) {
        setBendRange(semitones);
        store();
    });
}

void MidiOutputPanel::setShortNoteLengthForTests(int milliseconds) {
    for (QTimer* end : shortNoteEnds_) {
        end->setInterval(milliseconds);
    }
}

bool MidiOutputPanel::openMidiOutput() {
    if (output_) {
        return true;
    }
    auto output = std::make_unique<platform::MidiOutput>();
    if (!output->open()) {
        return false;
    }
    output_ = std::move(output);
    follow_->start();
    refreshDestinations();
    return true;
}

void MidiOutputPanel::closeMidiOutput() {
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        if (sounding_[static_cast<std::size_t>(index)].channel >= 0) {
            noteEnded(index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow);
        }
    }
    follow_->stop();
    output_.reset();
    refreshDestinations();
}

// A destination connected again on the output's new port is prepared as a chosen one is.
void MidiOutputPanel::followOutput() {
    if (output_ && output_->followOutput()) {
        refreshDestinations();
        prepareDestination();
    }
}

bool MidiOutputPanel::isOpen() const {
    return output_ != nullptr;
}

bool MidiOutputPanel::connectTo(const QString& port) {
    if (!output_) {
        return false;
    }
    bool connected = true;
    if (port.isEmpty()) {
        output_->disconnect();
    } else {
        connected = output_->connectTo(port.toStdString());
    }
    refreshDestinations();
    if (connected && !port.isEmpty()) {
        prepareDestination();
    }
    return connected;
}

void MidiOutputPanel::setTuningMode(MidiTuningMode mode) {
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        if (sounding_[static_cast<std::size_t>(index)].channel >= 0) {
            noteEnded(index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow);
        }
    }
    tuningMode_ = mode;
    {
        const QSignalBlocker blocker(mode_);
        mode_->setCurrentIndex(midiTuningModeIndex(mode));
    }
    prepareDestination();
}

void MidiOutputPanel::setBendRange(int semitones) {
    bendRangeSemitones_ = facts::kBendRange.clamped(semitones);
    {
        const QSignalBlocker blocker(bendRange_);
        bendRange_->setValue(bendRangeSemitones_);
    }
    if (tuningMode_ == MidiTuningMode::PitchBend) {
        sendBendRanges();
    }
}

void MidiOutputPanel::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    const InstrumentSettings& values = settings.values();
    tuningMode_ = midiTuningModeNamed(values.midiTuningMode);
    setBendRange(values.midiBendRange);
    setTuningMode(tuningMode_);
    if (output_ && !values.midiDestination.isEmpty()) {
        connectTo(values.midiDestination);
    }
    refreshDestinations();
}

void MidiOutputPanel::keyPlayed(int row, int tag) {
    if (!valid(row, tag)) {
        return;
    }
    const auto index = static_cast<std::size_t>(MidiMap::indexOf({row, tag}));
    if (sounding_[index].channel >= 0) {
        noteEnded(row, tag);
    }
    noteStarted(row, tag, kShortNoteVelocity);
    shortNoteEnds_[index]->start();
}

void MidiOutputPanel::noteStarted(int row, int tag, int velocity) {
    if (!valid(row, tag) || !output_) {
        return;
    }
    const int index = MidiMap::indexOf({row, tag});
    Sounding& note = sounding_[static_cast<std::size_t>(index)];
    if (note.channel >= 0) {
        noteEnded(row, tag);
    }
    const double freq = keyFreq_(row, tag);
    note = {kNoteChannel, map_.noteOf({row, tag})};
    // A synthesizer connected from a patchbay was never prepared as a chosen destination is:
    // each note then brings what its channel needs along.
    const bool unprepared = output_->connectedPort().empty();
    if (tuningMode_ == MidiTuningMode::Mts) {
        sendKeyTuning(note.note, freq);
        if (unprepared) {
            selectTuning(note.channel);
        }
    } else if (tuningMode_ == MidiTuningMode::PitchBend) {
        const midiout::ChannelGrant grant = channels_.noteOn(index);
        if (grant.endedKey >= 0) {
            // The oldest note gives up its channel.
            Sounding& stolen = sounding_[static_cast<std::size_t>(grant.endedKey)];
            send(midiout::noteOff(grant.channel, stolen.note).view());
            stolen.channel = -1;
        }
        const midiout::BentNote bent = midiout::bentNoteFor(freq, bendRangeSemitones_);
        note = {grant.channel, bent.note};
        if (unprepared) {
            for (const auto& message : midiout::pitchBendRange(note.channel, bendRangeSemitones_)) {
                send(message.view());
            }
        }
        send(midiout::pitchBend(note.channel, bent.bend).view());
    }
    send(midiout::noteOn(note.channel, note.note, std::clamp(velocity, 1, 127)).view());
}

void MidiOutputPanel::noteEnded(int row, int tag) {
    if (!valid(row, tag)) {
        return;
    }
    const int index = MidiMap::indexOf({row, tag});
    Sounding& note = sounding_[static_cast<std::size_t>(index)];
    if (note.channel < 0) {
        return;
    }
    if (tuningMode_ == MidiTuningMode::PitchBend) {
        channels_.noteOff(index);
    }
    if (output_) {
        send(midiout::noteOff(note.channel, note.note).view());
    }
    note.channel = -1;
}

void MidiOutputPanel::keyRetuned(int row, int tag, double freq) {
    if (!valid(row, tag) || !output_) {
        return;
    }
    const Sounding& note = sounding_[static_cast<std::size_t>(MidiMap::indexOf({row, tag}))];
    if (tuningMode_ == MidiTuningMode::Mts) {
        sendKeyTuning(note.channel >= 0 ? note.note : map_.noteOf({row, tag}), freq);
    } else if (tuningMode_ == MidiTuningMode::PitchBend && note.channel >= 0) {
        send(
            midiout::pitchBend(note.channel, bendFor(freq, note.note, bendRangeSemitones_)).view());
    }
}

void MidiOutputPanel::keyboardChanged() {
    if (tuningMode_ == MidiTuningMode::Mts && output_ && !output_->connectedPort().empty()) {
        sendAllTunings();
    }
}

void MidiOutputPanel::refreshDestinations() {
    const QSignalBlocker blocker(destinations_);
    destinations_->clear();
    destinations_->addItem(QStringLiteral("none"));
    if (!output_) {
        return;
    }
    for (const std::string& port : output_->destinationPorts()) {
        destinations_->addItem(text(port));
    }
    const QString connected = text(output_->connectedPort());
    const int index = connected.isEmpty() ? 0 : destinations_->findText(connected);
    destinations_->setCurrentIndex(index < 0 ? 0 : index);
}

void MidiOutputPanel::destinationChosen(int index) {
    // By place, not by text: the first entry is "none" whatever the ports are called.
    connectTo(index <= 0 ? QString() : destinations_->itemText(index));
    store();
}

void MidiOutputPanel::modeChosen(int index) {
    setTuningMode(midiTuningModeAt(index));
    store();
}

void MidiOutputPanel::prepareDestination() {
    if (!output_ || output_->connectedPort().empty()) {
        return;
    }
    if (tuningMode_ == MidiTuningMode::Mts) {
        sendAllTunings();
    } else if (tuningMode_ == MidiTuningMode::PitchBend) {
        sendBendRanges();
    }
}

void MidiOutputPanel::sendAllTunings() {
    std::array<midiout::KeyTuning, MidiMap::kKeyCount> keys{};
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        const KeyPosition key{index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow};
        keys[static_cast<std::size_t>(index)] = {
            map_.noteOf(key), midiout::tuningWordFor(keyFreq_(key.row, key.tag))};
    }
    send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, keys));
    for (int channel = 0; channel < midiout::kChannels; ++channel) {
        selectTuning(channel);
    }
}

// Some synthesizers (FluidSynth) apply a tuning only on channels that select it.
void MidiOutputPanel::selectTuning(int channel) {
    for (const auto& message : midiout::tuningBankSelect(channel, kTuningBank)) {
        send(message.view());
    }
    for (const auto& message : midiout::tuningProgramSelect(channel, kTuningProgram)) {
        send(message.view());
    }
}

void MidiOutputPanel::sendBendRanges() {
    if (!output_ || output_->connectedPort().empty()) {
        return;
    }
    for (int channel = midiout::kFirstMemberChannel; channel <= midiout::kLastMemberChannel;
         ++channel) {
        for (const auto& message : midiout::pitchBendRange(channel, bendRangeSemitones_)) {
            send(message.view());
        }
    }
}

void MidiOutputPanel::sendKeyTuning(int note, double freq) {
    const midiout::KeyTuning key{note, midiout::tuningWordFor(freq)};
    send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, {&key, 1}));
}

void MidiOutputPanel::send(std::span<const uint8_t> bytes) {
    if (output_) {
        output_->send(bytes);
    }
}

void MidiOutputPanel::store() {
    if (settings_ == nullptr) {
        return;
    }
    InstrumentSettings& values = settings_->values();
    values.midiDestination = output_ ? text(output_->connectedPort()) : QString();
    values.midiTuningMode = midiTuningModeName(tuningMode_);
    values.midiBendRange = bendRangeSemitones_;
    settings_->save();
}
