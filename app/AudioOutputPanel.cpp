/*
 * Keeps three things in step: the window's audio controls, the stored settings and the preferences
 * the generator takes for its next start. A user's change goes through applyAudioSettings into
 * preferences_ and the store, and reaches the output only when handOverPreferences passes it on.
 * While the output runs, a timer calls showOutputStatus, which refreshes the read-outs and, during
 * a search for a slice length, lets the probe decide. useSettings comes before findSliceLength,
 * which does nothing without a store.
 */
#include "app/AudioOutputPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "app/Settings.h"
#include "audio/Generator.h"
#include "platform/Log.h"

namespace {

// The underrun count is read this often while the output runs; the audio thread only counts.
constexpr int kStatusCheckMilliseconds = 500;

// JACK's period is the server's, and the null output never underruns.
bool findsSliceLength(std::optional<platform::AudioBackEnd> backEnd) {
    // An empty optional equals neither, so the probe is not told of a start whose back end is
    // unknown.
    return backEnd == platform::AudioBackEnd::pulse || backEnd == platform::AudioBackEnd::alsa;
}

void setTextIfChanged(QLineEdit& field, const QString& text) {
    // Setting a line edit's text drops its selection and moves its cursor: rewritten every half
    // second, an unchanged value could hardly be selected and copied.
    if (field.text() != text) {
        field.setText(text);
    }
}

}  // namespace

AudioOutputPanel::AudioOutputPanel(const AudioOutputControls& controls,
                                   std::unique_ptr<Generator>& gen, QObject* parent)
    : QObject(parent), controls_(controls), gen_(gen) {
    controls_.backEndChooser.addItem(QStringLiteral("automatic"), QString());
    for (const platform::BackEndNames& names : platform::kBackEnds) {
        controls_.backEndChooser.addItem(QString::fromLatin1(names.title),
                                         QString::fromLatin1(names.setting));
    }
    // The range comes before the value: a spin box starts at 0 to 99 and would cut a larger length
    // down to 99.
    controls_.sliceFramesSetting.setRange(static_cast<int>(platform::kMinSliceFrames),
                                          static_cast<int>(platform::kMaxSliceFrames));
    controls_.sliceFramesSetting.setValue(static_cast<int>(preferences_.sliceFrames));
    controls_.sliceFramesSetting.setToolTip(
        tr("Frames per slice asked of PulseAudio, ALSA or the null output, %1 to %2, from the "
           "next Start; a JACK server keeps its own period")
            .arg(platform::kMinSliceFrames)
            .arg(platform::kMaxSliceFrames));
    // Kept before showAudioEnvironment can put its own text over them, and shown again when the
    // variable is not set.
    backEndToolTip_ = controls_.backEndChooser.toolTip();
    deviceToolTip_ = controls_.deviceField.toolTip();
    showAudioEnvironment();
    clock_.start();
    statusCheck_ = new QTimer(this);
    statusCheck_->setInterval(kStatusCheckMilliseconds);
    connect(statusCheck_, &QTimer::timeout, this, &AudioOutputPanel::showOutputStatus);
    connect(&controls_.sliceFramesSetting, &QSpinBox::valueChanged, this,
            &AudioOutputPanel::sliceFramesChanged);
    // activated and editingFinished come from the user's action, not from setCurrentIndex or
    // setText, so useSettings can fill these two controls without storing anything.
    connect(&controls_.backEndChooser, &QComboBox::activated, this,
            &AudioOutputPanel::backEndChosen);
    connect(&controls_.deviceField, &QLineEdit::editingFinished, this,
            &AudioOutputPanel::deviceChanged);
}

void AudioOutputPanel::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    probe_.reset();  // a length is found only when asked for, after this
    const InstrumentSettings& values = settings.values();
    showSliceFrames(static_cast<uint32_t>(values.sliceFrames));
    const int backEnd = controls_.backEndChooser.findData(values.audioBackEnd);
    // A stored name the chooser does not have is found at -1 and shows as item 0, automatic.
    controls_.backEndChooser.setCurrentIndex(backEnd < 0 ? 0 : backEnd);
    controls_.deviceField.setText(values.audioDevice);
    showAudioEnvironment();
    preferences_ = outputPreferencesOf(values);
}

void AudioOutputPanel::findSliceLength() {
    if (settings_ == nullptr) {
        return;
    }
    probe_.emplace();
    // Held until the user picks a length or the probe settles on one; both release the hold before
    // they save.
    settings_->holdSliceFrames(true);
    showSliceFrames(probe_->frames());
    settings_->values().sliceFrames = static_cast<int>(probe_->frames());
    preferences_ = outputPreferencesOf(settings_->values());
}

void AudioOutputPanel::handOverPreferences() {
    if (gen_) {
        gen_->useOutputPreferences(preferences_);
    }
}

platform::OutputStatus AudioOutputPanel::outputStatus() const {
    return gen_ ? gen_->outputStatus() : platform::OutputStatus{};
}

void AudioOutputPanel::outputStarted() {
    running_ = true;
    const platform::OutputStatus status = outputStatus();
    if (probe_ && findsSliceLength(status.backEnd)) {
        probe_->started(status.underruns, clock_.elapsed());
    }
    showOutputStatus();
    statusCheck_->start();
}

void AudioOutputPanel::outputStopped() {
    // Cleared first, so that the last refresh shows the final figures but takes no decision on
    // them.
    running_ = false;
    statusCheck_->stop();
    showOutputStatus();
}

void AudioOutputPanel::showOutputStatus() {
    const platform::OutputStatus status = outputStatus();
    QString slice;
    if (status.sliceFrames != 0) {
        slice = status.backEnd == platform::AudioBackEnd::jack
                    ? QStringLiteral("%1 (JACK's period)").arg(status.sliceFrames)
                    : QString::number(status.sliceFrames);
    }
    setTextIfChanged(controls_.sliceFramesTextField, slice);
    setTextIfChanged(controls_.underrunsTextField, QString::number(status.underruns));
    if (controls_.sampleRateTextField != nullptr) {
        setTextIfChanged(
            *controls_.sampleRateTextField,
            status.sampleRate != 0 ? QStringLiteral("%1 Hz").arg(status.sampleRate) : QString());
    }
    if (running_ && probe_) {
        // Read before decide, which may move the probe on to another length; the log names both.
        const uint32_t played = probe_->frames();
        if (probe_->decide(status.underruns, clock_.elapsed())) {
            sliceLengthDecided(played);
        }
    }
}

void AudioOutputPanel::sliceFramesChanged() {
    probe_.reset();  // the user's length is kept as chosen
    if (settings_ != nullptr) {
        settings_->holdSliceFrames(false);
    }
    applyAudioSettings();
}

void AudioOutputPanel::backEndChosen() {
    const QString chosen = controls_.backEndChooser.currentData().toString();
    // Choosing the item already chosen signals too; nothing is stored or logged for it.
    if (settings_ != nullptr && settings_->values().audioBackEnd == chosen) {
        return;
    }
    applyAudioSettings();
}

void AudioOutputPanel::deviceChanged() {
    // Enter or leaving the field signals even when the text is unchanged.
    if (settings_ != nullptr && settings_->values().audioDevice == controls_.deviceField.text()) {
        return;
    }
    applyAudioSettings();
}

void AudioOutputPanel::applyAudioSettings() {
    // Starts from the stored values, so that settings without a control here survive the
    // assignment back to the store.
    InstrumentSettings chosen = settings_ != nullptr ? settings_->values() : InstrumentSettings{};
    chosen.audioBackEnd = controls_.backEndChooser.currentData().toString();
    chosen.audioDevice = controls_.deviceField.text();
    chosen.sliceFrames = controls_.sliceFramesSetting.value();
    preferences_ = outputPreferencesOf(chosen);
    if (settings_ != nullptr) {
        settings_->values() = chosen;
        settings_->save();
    }
    if (running_) {
        platform::logLine("The audio settings apply from the next Start: press Stop, then Start.");
    }
}

void AudioOutputPanel::showAudioEnvironment() {
    // Unset and set but empty count alike: the controls stay usable.
    const bool decided = !qEnvironmentVariableIsEmpty("JUSTKEYS_AUDIO");
    const QString decides = QStringLiteral(
        "The environment variable JUSTKEYS_AUDIO decides the back end and device "
        "while it is set");
    controls_.backEndChooser.setEnabled(!decided);
    controls_.backEndChooser.setToolTip(decided ? decides : backEndToolTip_);
    controls_.deviceField.setEnabled(!decided);
    controls_.deviceField.setToolTip(decided ? decides : deviceToolTip_);
}

void AudioOutputPanel::showSliceFrames(uint32_t frames) {
    // valueChanged would run sliceFramesChanged, which drops the probe and stores every control:
    // useSettings would save a back end and device not yet loaded, and sliceLengthDecided would
    // find its probe gone.
    const QSignalBlocker blocker(controls_.sliceFramesSetting);
    controls_.sliceFramesSetting.setValue(static_cast<int>(frames));
}

// Only findSliceLength sets probe_, after its check of settings_, so neither is null here. A
// settled length ends the search and is saved; otherwise the probe stays and the new length waits
// in preferences_ for the next Start.
void AudioOutputPanel::sliceLengthDecided(uint32_t played) {
    const uint32_t frames = probe_->frames();
    showSliceFrames(frames);
    settings_->values().sliceFrames = static_cast<int>(frames);
    preferences_ = outputPreferencesOf(settings_->values());
    if (probe_->settled()) {
        probe_.reset();
        settings_->holdSliceFrames(false);
        settings_->save();
        platform::logFormat("%d frames per slice play without underruns: kept as the slice length.",
                            static_cast<int>(frames));
    } else {
        platform::logFormat(
            "Underruns at %d frames per slice: press Stop, then Start, to play at %d.",
            static_cast<int>(played), static_cast<int>(frames));
    }
}
