#include "app/GlueAll.h"

#include <QCheckBox>
#include <QLocale>
#include <QMetaObject>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/KeyboardPlayer.h"
#include "app/MidiSourceBox.h"
#include "app/NumberText.h"
#include "model/KeyPitch.h"
#include "platform/Log.h"
#include "platform/MidiInput.h"
#include "ui_InstrumentWindow.h"

namespace glue {

std::unique_ptr<State>& db = *new std::unique_ptr<State>;
std::unique_ptr<Generator>& gen = *new std::unique_ptr<Generator>;
bool running = false;
double lastNote = 0.0;
std::array<std::unique_ptr<State>, kPresetCount>& preset =
    *new std::array<std::unique_ptr<State>, kPresetCount>;

}  // namespace glue

using namespace glue;

namespace {

constexpr int32_t kPrimeTags[4] = {2, 3, 5, 7};
constexpr int32_t kDefaultFirstPartials[4] = {1, 11, 21, 31};
// A note's attack, sustain and release: 441 + 4410 + 2205 samples at 44100 Hz.
constexpr int kNoteMilliseconds = 160;
// RtMidi tells no one when a source port goes; it is looked for this often.
constexpr int kMidiCheckMilliseconds = 1000;
// The underrun count is read this often; the audio thread only counts.
constexpr int kOutputCheckMilliseconds = 500;

// JACK's period is the server's, and the null output never underruns.
bool findsSliceLength(std::optional<platform::AudioBackEnd> backEnd) {
    return backEnd == platform::AudioBackEnd::pulse || backEnd == platform::AudioBackEnd::alsa;
}

int32_t tagOf(const QObject* control) {
    bool ok = false;
    const int tag = control->property("tag").toInt(&ok);
    return ok ? tag : -1;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

GlueAll::GlueAll(Ui::InstrumentWindow& outlets, QObject* parent) : QObject(parent), ui_(outlets) {
    rows_ = {{
        {{ui_.row1Step2, ui_.row1Step3, ui_.row1Step5, ui_.row1Step7},
         ui_.row1StepPartial,
         {ui_.row1Key1, ui_.row1Key2, ui_.row1Key3, ui_.row1Key4, ui_.row1Key5, ui_.row1Key6,
          ui_.row1Key7, ui_.row1Key8, ui_.row1Key9, ui_.row1KeyA},
         ui_.row1RatioTextField,
         ui_.row1PowersTextField,
         ui_.row1CummTextField},
        {{ui_.row2Step2, ui_.row2Step3, ui_.row2Step5, ui_.row2Step7},
         ui_.row2StepPartial,
         {ui_.row2Key1, ui_.row2Key2, ui_.row2Key3, ui_.row2Key4, ui_.row2Key5, ui_.row2Key6,
          ui_.row2Key7, ui_.row2Key8, ui_.row2Key9, ui_.row2KeyA},
         ui_.row2RatioTextField,
         ui_.row2PowersTextField,
         ui_.row2CummTextField},
        {{ui_.row3Step2, ui_.row3Step3, ui_.row3Step5, ui_.row3Step7},
         ui_.row3StepPartial,
         {ui_.row3Key1, ui_.row3Key2, ui_.row3Key3, ui_.row3Key4, ui_.row3Key5, ui_.row3Key6,
          ui_.row3Key7, ui_.row3Key8, ui_.row3Key9, ui_.row3KeyA},
         ui_.row3RatioTextField,
         ui_.row3PowersTextField,
         ui_.row3CummTextField},
        {{ui_.row4Step2, ui_.row4Step3, ui_.row4Step5, ui_.row4Step7},
         ui_.row4StepPartial,
         {ui_.row4Key1, ui_.row4Key2, ui_.row4Key3, ui_.row4Key4, ui_.row4Key5, ui_.row4Key6,
          ui_.row4Key7, ui_.row4Key8, ui_.row4Key9, ui_.row4KeyA},
         ui_.row4RatioTextField,
         ui_.row4PowersTextField,
         ui_.row4CummTextField},
    }};
    ui_.baseFreqTextField->setValidator(numberText::makeValidator(ui_.baseFreqTextField));
    for (RowOutlets& row : rows_) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            QPushButton* const key = row.keys[i];
            auto* release = new QTimer(key);
            release->setSingleShot(true);
            release->setInterval(kNoteMilliseconds);
            connect(release, &QTimer::timeout, key, [key] { key->setDown(false); });
            row.keyReleases[i] = release;
        }
    }
    ui_.audioBackEndChooser->addItem(QStringLiteral("automatic"), QString());
    for (const platform::BackEndNames& names : platform::kBackEnds) {
        ui_.audioBackEndChooser->addItem(QString::fromLatin1(names.title),
                                         QString::fromLatin1(names.setting));
    }
    {
        const QSignalBlocker blocker(ui_.sliceFramesSetting);
        ui_.sliceFramesSetting->setRange(static_cast<int>(platform::kMinSliceFrames),
                                         static_cast<int>(platform::kMaxSliceFrames));
        ui_.sliceFramesSetting->setValue(static_cast<int>(platform::kDefaultSliceFrames));
    }
    backEndToolTip_ = ui_.audioBackEndChooser->toolTip();
    deviceToolTip_ = ui_.audioDeviceField->toolTip();
    showAudioEnvironment();
    clock_.start();
    ui_.midiFirstNote->setRange(0, MidiMap::kHighestFirstNote);
    ui_.midiFirstNote->setValue(midiMap_.firstNote());
    midiCheck_ = new QTimer(this);
    midiCheck_->setInterval(kMidiCheckMilliseconds);
    connect(midiCheck_, &QTimer::timeout, this, &GlueAll::checkMidiSource);
    refreshMidiSources();
    outputCheck_ = new QTimer(this);
    outputCheck_->setInterval(kOutputCheckMilliseconds);
    connect(outputCheck_, &QTimer::timeout, this, &GlueAll::updateOutputFields);
    outputCheck_->start();
    connectControls();
    new KeyboardPlayer([this](int row, int tag) { playKey(row, tag); },
                       *ui_.keyboardGroup->window(), *ui_.keyboardGroup, this);
    ui_.keyboardGroup->setFocus(Qt::OtherFocusReason);
}

GlueAll::~GlueAll() {
    midiCheck_->stop();
    midi_.reset();
}

void GlueAll::connectControls() {
    for (int32_t row = 1; row <= 4; ++row) {
        connectRow(row);
    }
    connect(ui_.baseFreqTextField, &QLineEdit::editingFinished, this,
            [this] { baseFreqChanged(ui_.baseFreqTextField); });
    connect(ui_.replaceBaseFreq, &QPushButton::clicked, this,
            [this] { replaceBaseFreq(ui_.replaceBaseFreq); });
    connect(ui_.cascadeCheckBox, &QCheckBox::stateChanged, this,
            [this] { cascadeChanged(ui_.cascadeCheckBox); });
    connect(ui_.pushBaseOntoStack, &QPushButton::clicked, this,
            [this] { pushBaseOntoStack(ui_.pushBaseOntoStack); });
    connect(ui_.popTopOfStack, &QPushButton::clicked, this,
            [this] { popTopOfStack(ui_.popTopOfStack); });
    QPushButton* const presets[kPresetCount] = {
        ui_.preset00, ui_.preset01, ui_.preset02, ui_.preset03, ui_.preset04, ui_.preset05,
        ui_.preset06, ui_.preset07, ui_.preset08, ui_.preset09, ui_.preset10, ui_.preset11};
    for (QPushButton* button : presets) {
        connect(button, &QPushButton::clicked, this, [this, button] { presetClicked(button); });
    }
    connect(ui_.volumeControl, &QSlider::valueChanged, this,
            [this] { volumeChanged(ui_.volumeControl); });
    connect(ui_.volumeIncrease, &QPushButton::clicked, this,
            [this] { volumeIncrease(ui_.volumeIncrease); });
    connect(ui_.volumeDecrease, &QPushButton::clicked, this,
            [this] { volumeDecrease(ui_.volumeDecrease); });
    connect(ui_.startAll, &QPushButton::clicked, this, [this] { startAll(ui_.startAll); });
    connect(ui_.stopAll, &QPushButton::clicked, this, [this] { stopAll(ui_.stopAll); });
    connect(ui_.reset, &QPushButton::clicked, this, [this] { reset(ui_.reset); });
    connect(ui_.midiSourceChooser, &MidiSourceBox::aboutToShowPopup, this,
            &GlueAll::refreshMidiSources);
    connect(ui_.midiSourceChooser, &QComboBox::activated, this, &GlueAll::midiSourceChosen);
    connect(ui_.midiFirstNote, &QSpinBox::valueChanged, this, &GlueAll::midiFirstNoteChanged);
    connect(ui_.sliceFramesSetting, &QSpinBox::valueChanged, this, &GlueAll::sliceFramesChanged);
    connect(ui_.audioBackEndChooser, &QComboBox::activated, this, &GlueAll::audioBackEndChosen);
    connect(ui_.audioDeviceField, &QLineEdit::editingFinished, this, &GlueAll::audioDeviceChanged);
}

void GlueAll::connectRow(int32_t row) {
    RowOutlets& outlets = outletsOf(row);
    for (QPushButton* key : outlets.keys) {
        connect(key, &QPushButton::clicked, this, [this, row, key] { rowKeyPressed(row, key); });
    }
    // Spin boxes commit on Return, focus loss or a step, never keystroke by keystroke.
    QSpinBox* const partial = outlets.stepPartial;
    connect(partial, &QSpinBox::valueChanged, this,
            [this, row, partial] { rowPartialChanged(row, partial); });
    for (QSpinBox* step : outlets.steps) {
        connect(step, &QSpinBox::valueChanged, this,
                [this, row, step] { rowRatioChanged(row, step); });
    }
}

void GlueAll::awakeFromNib() {
    for (auto& slot : preset) {
        slot.reset();
    }
    volume = 20.0;
    {
        const QSignalBlocker blocker(ui_.volumeControl);
        ui_.volumeControl->setMinimum(5);
        ui_.volumeControl->setMaximum(50);
        ui_.volumeControl->setPageStep(5);
        ui_.volumeControl->setValue(20);
    }
    running = false;
    db = State::mint();
    if (!db) {
        platform::logLine("in awakeFromNib call to State mint failed");
        return;
    }
    gen.reset(new (std::nothrow) Generator());
    if (!gen) {
        platform::logLine("in awakeFromNib instantiation of Generator failed");
        return;
    }
    gen->useOutputPreferences(outputPreferences_);
    gen->setup();
    reset(nullptr);
}

void GlueAll::reset(QObject* /*sender*/) {
    if (gen) {
        gen->resetLoopQueue();
    }
    if (db) {
        for (int32_t row = 1; row <= 4; ++row) {
            db->setFirstPartialInRow(row, kDefaultFirstPartials[row - 1]);
        }
        for (int32_t row = 1; row <= 4; ++row) {
            for (int32_t tag : kPrimeTags) {
                db->setPrimePowerInRow(row, tag, 0);
            }
        }
        db->row2().simp().compute();
        db->row3().simp().compute();
        db->row4().simp().compute();
        db->cascadeFromRow(1);
        db->setCascade(false);
        db->setBaseFreq(22.0);
        db->baseStack().resetDepth();
    }
    lastNote = 22.0;
    releaseKeys();  // the ring is silent now
    setupGUI();
}

void GlueAll::releaseKeys() {
    for (RowOutlets& row : rows_) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            row.keyReleases[i]->stop();
            row.keys[i]->setDown(false);
        }
    }
}

void GlueAll::setupGUI() {
    {
        const QSignalBlocker blocker(ui_.cascadeCheckBox);
        ui_.cascadeCheckBox->setCheckState(db && db->cascade() ? Qt::Checked : Qt::Unchecked);
    }
    showBaseFreq();
    for (int32_t row = 1; row <= 4; ++row) {
        rowPartialChanged(row, nullptr);
    }
    for (int32_t row = 1; row <= 4; ++row) {
        RowOutlets& outlets = outletsOf(row);
        for (std::size_t i = 0; i < outlets.steps.size(); ++i) {
            const QSignalBlocker blocker(outlets.steps[i]);
            outlets.steps[i]->setValue(db ? db->primePowerInRow(row, kPrimeTags[i]) : 0);
        }
    }
    updateLastNoteTextField(0);
    updateRatioTextFields();
    updateStackFields();
    updateKeyTooltips();
}

void GlueAll::updateLastNoteTextField(int flag) {
    ui_.lastNoteTextField->setText(flag != 0 ? QString::asprintf("%f", lastNote) : QString());
}

void GlueAll::updateRatioTextFields() {
    for (int32_t row = 1; row <= 4; ++row) {
        outletsOf(row).ratio->setText(db ? text(db->simpRatioInRow(row)) : QString());
    }
    for (int32_t row = 1; row <= 4; ++row) {
        outletsOf(row).powers->setText(db ? text(db->primePowersInRow(row)) : QString());
    }
    const bool cascade = db && db->cascade();
    for (int32_t row = 1; row <= 4; ++row) {
        QString readOut;
        if (db) {
            readOut = text(cascade ? db->compRatioInRow(row) : db->quotientInRow(row));
        }
        outletsOf(row).cumm->setText(readOut);
    }
}

void GlueAll::updateStackFields() {
    if (!db || db->depth() == 0) {
        ui_.topOfStackTextField->setText(QStringLiteral("stack empty"));
    } else {
        ui_.topOfStackTextField->setText(numberText::fromDouble(db->topOfStack()));
    }
    ui_.stackDepthTextField->setText(QString::number(db ? db->depth() : 0));
}

void GlueAll::updateKeyTooltips() {
    for (int32_t row = 1; row <= 4; ++row) {
        RowOutlets& outlets = outletsOf(row);
        for (std::size_t i = 0; i < outlets.keys.size(); ++i) {
            QPushButton* const key = outlets.keys[i];
            const auto tag = static_cast<int32_t>(i);
            if (!db) {
                key->setToolTip(QString());
                continue;
            }
            const double freq = db->keyFreqInRow(row, tag);
            const int64_t partial = int64_t{db->firstPartialInRow(row)} + int64_t{tag};
            key->setToolTip(text(keyPitchText(freq, partial)));
            const bool sounds = keySounds(freq);
            // Dimmed, not disabled: a press still says why it plays nothing.
            key->setProperty("sounds", sounds);
            QPalette palette;  // the window's own, for a key that sounds
            if (!sounds) {
                palette = key->palette();
                palette.setColor(QPalette::ButtonText,
                                 palette.color(QPalette::Disabled, QPalette::ButtonText));
            }
            key->setPalette(palette);
        }
    }
}

void GlueAll::stopOutputBeforeExit() {
    if (running) {
        stopAll(nullptr);
    }
}

void GlueAll::playKey(int32_t row, int32_t tag) {
    if (row < 1 || row > 4 || tag < 0 || tag > 9) {
        return;
    }
    RowOutlets& outlets = outletsOf(row);
    const auto index = static_cast<std::size_t>(tag);
    if (rowKeyPressed(row, outlets.keys[index])) {
        outlets.keys[index]->setDown(true);
        outlets.keyReleases[index]->start();  // a key played again sounds anew: restart
    }
}

bool GlueAll::openMidiInput() {
    if (midi_) {
        return true;
    }
    auto input = std::make_unique<platform::MidiInput>();
    // On RtMidi's thread: only hand the note over; the key action runs on the GUI thread.
    const bool opened = input->open([this](platform::MidiNoteOn noteOn) {
        QMetaObject::invokeMethod(
            this, [this, noteOn] { midiNoteOn(noteOn.note, noteOn.velocity); },
            Qt::QueuedConnection);
    });
    if (!opened) {
        return false;
    }
    midi_ = std::move(input);
    midiCheck_->start();
    refreshMidiSources();
    return true;
}

void GlueAll::closeMidiInput() {
    midiCheck_->stop();
    midi_.reset();
    refreshMidiSources();
}

void GlueAll::useSettings(InstrumentSettings& settings) {
    settings_ = &settings;
    {
        const QSignalBlocker blocker(ui_.midiFirstNote);
        ui_.midiFirstNote->setValue(settings.midiFirstNote);
    }
    midiMap_.setFirstNote(ui_.midiFirstNote->value());
    {
        const QSignalBlocker blocker(ui_.sliceFramesSetting);
        ui_.sliceFramesSetting->setValue(settings.sliceFrames);
    }
    const int backEnd = ui_.audioBackEndChooser->findData(settings.audioBackEnd);
    ui_.audioBackEndChooser->setCurrentIndex(backEnd < 0 ? 0 : backEnd);
    ui_.audioDeviceField->setText(settings.audioDevice);
    showAudioEnvironment();
    if (midi_ && !settings.midiSource.isEmpty()) {
        midi_->connectTo(settings.midiSource.toStdString());
    }
    refreshMidiSources();
}

void GlueAll::storeSettings() {
    if (settings_ != nullptr) {
        // A slice length being found is stored once it holds.
        saveSettings(*settings_, !sliceProbe_);
    }
}

void GlueAll::midiFirstNoteChanged(int note) {
    midiMap_.setFirstNote(note);
    if (settings_ != nullptr) {
        settings_->midiFirstNote = midiMap_.firstNote();
        storeSettings();
    }
}

void GlueAll::sliceFramesChanged(int /*frames*/) {
    sliceProbe_.reset();  // the user's length is kept as chosen
    applyAudioSettings();
}

void GlueAll::audioBackEndChosen(int /*index*/) {
    const QString chosen = ui_.audioBackEndChooser->currentData().toString();
    if (settings_ != nullptr && settings_->audioBackEnd == chosen) {
        return;
    }
    applyAudioSettings();
}

void GlueAll::audioDeviceChanged() {
    if (settings_ != nullptr && settings_->audioDevice == ui_.audioDeviceField->text()) {
        return;
    }
    applyAudioSettings();
}

void GlueAll::applyAudioSettings() {
    InstrumentSettings chosen = settings_ != nullptr ? *settings_ : InstrumentSettings{};
    chosen.audioBackEnd = ui_.audioBackEndChooser->currentData().toString();
    chosen.audioDevice = ui_.audioDeviceField->text();
    chosen.sliceFrames = ui_.sliceFramesSetting->value();
    useOutputPreferences(outputPreferencesOf(chosen));
    if (settings_ != nullptr) {
        *settings_ = chosen;
        storeSettings();
    }
    if (running) {
        platform::logLine("The audio settings apply from the next Start: press Stop, then Start.");
    }
}

void GlueAll::showAudioEnvironment() {
    const bool decided = !qEnvironmentVariableIsEmpty("JUSTKEYS_AUDIO");
    const QString decides = QStringLiteral(
        "The environment variable JUSTKEYS_AUDIO decides the back end and device "
        "while it is set");
    ui_.audioBackEndChooser->setEnabled(!decided);
    ui_.audioBackEndChooser->setToolTip(decided ? decides : backEndToolTip_);
    ui_.audioDeviceField->setEnabled(!decided);
    ui_.audioDeviceField->setToolTip(decided ? decides : deviceToolTip_);
}

void GlueAll::findSliceLength() {
    if (settings_ == nullptr) {
        return;
    }
    sliceProbe_.emplace();
    {
        const QSignalBlocker blocker(ui_.sliceFramesSetting);
        ui_.sliceFramesSetting->setValue(static_cast<int>(sliceProbe_->frames()));
    }
    settings_->sliceFrames = static_cast<int>(sliceProbe_->frames());
    useOutputPreferences(outputPreferencesOf(*settings_));
}

void GlueAll::sliceLengthDecided(uint32_t played) {
    const auto frames = static_cast<int>(sliceProbe_->frames());
    {
        const QSignalBlocker blocker(ui_.sliceFramesSetting);
        ui_.sliceFramesSetting->setValue(frames);
    }
    settings_->sliceFrames = frames;
    useOutputPreferences(outputPreferencesOf(*settings_));
    if (sliceProbe_->settled()) {
        sliceProbe_.reset();
        storeSettings();
        platform::logFormat("%d frames per slice play without underruns: kept as the slice length.",
                            frames);
    } else {
        platform::logFormat(
            "Underruns at %d frames per slice: press Stop, then Start, to play at %d.",
            static_cast<int>(played), frames);
    }
}

void GlueAll::useOutputPreferences(const platform::OutputPreferences& preferences) {
    outputPreferences_ = preferences;
    if (gen) {
        gen->useOutputPreferences(preferences);
    }
}

platform::OutputStatus GlueAll::outputStatus() const {
    return gen ? gen->outputStatus() : platform::OutputStatus{};
}

void GlueAll::updateOutputFields() {
    const platform::OutputStatus status = outputStatus();
    QString slice;
    if (const uint32_t frames = status.sliceFrames; frames != 0) {
        const bool jack = status.backEnd == platform::AudioBackEnd::jack;
        slice = jack ? QStringLiteral("%1 (JACK's period)").arg(frames) : QString::number(frames);
    }
    if (ui_.sliceFramesTextField->text() != slice) {
        ui_.sliceFramesTextField->setText(slice);
    }
    const uint64_t underrunCount = status.underruns;
    const QString underruns = QString::number(underrunCount);
    if (ui_.underrunsTextField->text() != underruns) {
        ui_.underrunsTextField->setText(underruns);
    }
    if (running && sliceProbe_) {
        const uint32_t played = sliceProbe_->frames();
        if (sliceProbe_->decide(underrunCount, clock_.elapsed())) {
            sliceLengthDecided(played);
        }
    }
}

void GlueAll::midiNoteOn(int note, int velocity) {
    if (const auto key = midiMap_.keyForNoteOn(note, velocity)) {
        playKey(key->row, key->tag);
    }
}

void GlueAll::refreshMidiSources() {
    QComboBox* const chooser = ui_.midiSourceChooser;
    const QSignalBlocker blocker(chooser);
    chooser->clear();
    chooser->addItem(QStringLiteral("none"));
    if (!midi_) {
        return;
    }
    for (const std::string& port : midi_->sourcePorts()) {
        chooser->addItem(text(port));
    }
    const QString connected = text(midi_->connectedPort());
    const int index = connected.isEmpty() ? 0 : chooser->findText(connected);
    chooser->setCurrentIndex(index < 0 ? 0 : index);
}

void GlueAll::midiSourceChosen(int index) {
    if (!midi_) {
        return;
    }
    // By place, not by text: the first entry is "none" whatever the ports are called.
    if (index <= 0) {
        midi_->disconnect();
    } else {
        midi_->connectTo(ui_.midiSourceChooser->itemText(index).toStdString());
    }
    refreshMidiSources();
    if (settings_ != nullptr) {
        settings_->midiSource = text(midi_->connectedPort());
        storeSettings();
    }
}

void GlueAll::checkMidiSource() {
    if (midi_ && !midi_->checkConnection()) {
        refreshMidiSources();
    }
}

bool GlueAll::rowKeyPressed(int32_t row, QAbstractButton* sender) {
    const int32_t tag = tagOf(sender);
    const double freq = db ? db->keyFreqInRow(row, tag) : 0.0;
    if (!running) {
        platform::logLine("output unit not running");
        return false;
    }
    if (!keySounds(freq)) {
        platform::logLine("frequency exceeds cutoff");
        return false;
    }
    if (gen) {
        gen->render(freq);
    }
    lastNote = freq;
    updateLastNoteTextField(1);
    return true;
}

void GlueAll::rowPartialChanged(int32_t row, QSpinBox* sender) {
    RowOutlets& outlets = outletsOf(row);
    int32_t partial = sender != nullptr ? sender->value() : 0;
    const bool accepted = sender != nullptr && db && db->setFirstPartialInRow(row, partial);
    if (!accepted) {
        partial = db ? db->firstPartialInRow(row) : 0;
        const QSignalBlocker blocker(outlets.stepPartial);
        outlets.stepPartial->setValue(partial);
    }
    // 64-bit, so that a title near the top of the 32-bit range still names its partial.
    for (std::size_t key = 0; key < outlets.keys.size(); ++key) {
        outlets.keys[key]->setText(
            QString::number(static_cast<int64_t>(partial) + static_cast<int64_t>(key)));
    }
    if (sender != nullptr) {
        updateKeyTooltips();
    }
}

void GlueAll::rowRatioChanged(int32_t row, QSpinBox* sender) {
    int32_t value = sender->value();
    const int32_t tag = tagOf(sender);
    if (value < -98 || value > 98) {
        const QSignalBlocker blocker(sender);
        sender->setValue(0);
        value = 0;
    }
    if (db) {
        // Stores a prime tag's exponent on the row's simple ratio (any other tag stores
        // nothing) and cascades from the row in either case.
        db->setPrimePowerInRow(row, tag, value);
    }
    updateRatioTextFields();
    updateKeyTooltips();
}

void GlueAll::showBaseFreq() {
    const QSignalBlocker blocker(ui_.baseFreqTextField);
    ui_.baseFreqTextField->setText(numberText::fromDouble(db ? db->baseFreq() : 0.0));
}

void GlueAll::showVolume() {
    const QSignalBlocker blocker(ui_.volumeControl);
    ui_.volumeControl->setValue(static_cast<int>(std::lround(volume)));
}

void GlueAll::baseFreqChanged(QLineEdit* sender) {
    const double value = numberText::toDouble(sender->text());
    if (db) {
        db->setBaseFreq(value);
    }
    updateRatioTextFields();
    updateKeyTooltips();
}

void GlueAll::replaceBaseFreq(QObject* /*sender*/) {
    if (db) {
        db->setBaseFreq(lastNote);
    }
    showBaseFreq();
    updateRatioTextFields();
    updateKeyTooltips();
}

void GlueAll::cascadeChanged(QObject* /*sender*/) {
    const int state = ui_.cascadeCheckBox->checkState() == Qt::Checked ? 1 : 0;
    if (db) {
        db->setCascade(state == 1);
    }
    updateRatioTextFields();
    updateKeyTooltips();
}

void GlueAll::pushBaseOntoStack(QObject* /*sender*/) {
    if (!(db && db->push())) {
        platform::logLine("Stack pushed when full.");
        return;
    }
    updateStackFields();
}

void GlueAll::popTopOfStack(QObject* /*sender*/) {
    if (!(db && db->pop())) {
        platform::logLine("Stack popped when empty.");
        return;
    }
    updateStackFields();
    showBaseFreq();
    updateKeyTooltips();
}

void GlueAll::presetClicked(QAbstractButton* sender) {
    const int32_t tag = tagOf(sender);
    if (tag < 0 || tag >= kPresetCount) {
        platform::logFormat("GlueAll presetClicked called with tag %d, outside 0 to 11.", tag);
        return;
    }
    std::unique_ptr<State>& slot = preset[static_cast<std::size_t>(tag)];
    if (slot) {
        // Copy first: when the copy fails, the keyboard being played stays as it is.
        std::unique_ptr<State> recalled = slot->copy();
        if (!recalled) {
            platform::logLine("GlueAll presetClicked could not copy the preset; keyboard kept.");
            return;
        }
        db = std::move(recalled);
        setupGUI();
        return;
    }
    if (db) {
        slot = db->copy();
    }
    // The title promises a stored preset, so it changes only when one was stored.
    if (slot) {
        sender->setText(QStringLiteral("PRE"));
    }
}

void GlueAll::volumeChanged(QObject* /*sender*/) {
    volume = ui_.volumeControl->value();
}

void GlueAll::volumeIncrease(QObject* /*sender*/) {
    volume = volume < 45.0 ? volume + 5.0 : 50.0;
    showVolume();
}

void GlueAll::volumeDecrease(QObject* /*sender*/) {
    volume = volume > 10.0 ? volume - 5.0 : 5.0;
    showVolume();
}

void GlueAll::startAll(QObject* /*sender*/) {
    if (running) {
        platform::logLine("GlueAll startAll called when output device already running.");
        return;
    }
    if (gen && gen->startGen()) {
        running = true;
        platform::logLine("In GlueAll startAll, gen startGen returned YES.");
        const platform::OutputStatus status = outputStatus();
        if (sliceProbe_ && findsSliceLength(status.backEnd)) {
            sliceProbe_->started(status.underruns, clock_.elapsed());
        }
    } else {
        platform::logLine("In GlueAll startAll, gen startGen returned NO.");
    }
}

void GlueAll::stopAll(QObject* /*sender*/) {
    if (!running) {
        platform::logLine("GlueAll stopAll called when output device not running.");
        return;
    }
    if (gen && gen->stopGen()) {
        running = false;
        platform::logLine("In GlueAll stopAll, gen stopGen returned YES.");
    } else {
        platform::logLine("In GlueAll stopAll, gen stopGen returned NO.");
    }
}
