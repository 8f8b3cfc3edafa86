#include "app/MidiPanel.h"

#include <QMetaObject>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <string>

#include "app/MidiSourceBox.h"
#include "app/Settings.h"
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
    firstNote_.setRange(0, MidiMap::kHighestFirstNote);
    firstNote_.setValue(map_.firstNote());
    check_ = new QTimer(this);
    check_->setInterval(kCheckMilliseconds);
    connect(check_, &QTimer::timeout, this, &MidiPanel::checkSource);
    refreshSources();
    connect(&sourceChooser_, &MidiSourceBox::aboutToShowPopup, this, &MidiPanel::refreshSources);
    connect(&sourceChooser_, &QComboBox::activated, this, &MidiPanel::sourceChosen);
    connect(&firstNote_, &QSpinBox::valueChanged, this, &MidiPanel::firstNoteChanged);
}

MidiPanel::~MidiPanel() {
    check_->stop();
    input_.reset();
}

bool MidiPanel::openMidiInput() {
    if (input_) {
        return true;
    }
    auto input = std::make_unique<platform::MidiInput>();
    // On RtMidi's thread: only hand the note over; the key action runs on the main thread.
    const bool opened = input->open([this](platform::MidiNoteOn noteOn) {
        QMetaObject::invokeMethod(
            this, [this, noteOn] { this->noteOn(noteOn.note, noteOn.velocity); },
            Qt::QueuedConnection);
    });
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
    if (input_ && !settings.values().midiSource.isEmpty()) {
        input_->connectTo(settings.values().midiSource.toStdString());
    }
    refreshSources();
}

void MidiPanel::noteOn(int note, int velocity) {
    if (const auto key = map_.keyForNoteOn(note, velocity)) {
        emit keyPlayed(key->row, key->tag);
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

void MidiPanel::checkSource() {
    if (input_ && !input_->checkConnection()) {
        refreshSources();
    }
}

void MidiPanel::firstNoteChanged(int note) {
    map_.setFirstNote(note);
    if (settings_ != nullptr) {
        settings_->values().midiFirstNote = map_.firstNote();
        settings_->save();
    }
}
