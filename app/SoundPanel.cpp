/*
 * Keeps one SoundSettings value in step with the controls, the voice engine and the stored
 * settings. An edit runs through controlsChanged() into sound_, then apply() hands it to the
 * engine and store() saves it. A value from outside goes into sound_ first and showSettings() puts
 * it in the controls with their signals blocked. Nothing is saved before useSettings(), and the
 * engine is skipped while gen_ is empty, so apply() must run again once the generator is made.
 */
#include "app/SoundPanel.h"

#include <QKeySequence>
#include <QShortcut>
#include <QSignalBlocker>

#include "app/Settings.h"
#include "app/Shortcuts.h"
#include "audio/Generator.h"

using audio::voices::NoteMode;

namespace {

// Entry i is the key of note mode i, in the order of kNoteModeChoices; a list too short would
// still compile, with null keys for the rest.
constexpr shortcuts::Shortcut kModeKeys[kNoteModeChoices.size()] = {
    shortcuts::kShortNotes, shortcuts::kHeldNotes, shortcuts::kLatchNotes};

// An item's index is its enum value, which showSettings() and controlsChanged() rely on when they
// cast.
template <std::size_t N>
void fill(QComboBox& chooser, const std::array<SoundChoice, N>& choices) {
    for (const SoundChoice& choice : choices) {
        chooser.addItem(QString::fromLatin1(choice.title));
    }
}

}  // namespace

SoundPanel::SoundPanel(std::unique_ptr<Generator>& gen, QWidget* parent)
    : QWidget(parent), gen_(gen) {
    ui_.setupUi(this);
    fill(*ui_.noteModeChooser, kNoteModeChoices);
    fill(*ui_.timbreChooser, kTimbreChoices);
    // Ranges before values: setValue() cuts a time to the range in force.
    ui_.attackSetting->setRange(facts::kAttack.lowest, facts::kAttack.highest);
    ui_.releaseSetting->setRange(facts::kRelease.lowest, facts::kRelease.highest);
    ui_.glideSetting->setRange(facts::kGlide.lowest, facts::kGlide.highest);
    showSettings();
    addShortcuts();
    // Connected only after filling: the first addItem() moves an empty chooser from index -1 to 0,
    // which would run controlsChanged() too early.
    connect(ui_.noteModeChooser, &QComboBox::currentIndexChanged, this,
            &SoundPanel::controlsChanged);
    connect(ui_.timbreChooser, &QComboBox::currentIndexChanged, this, &SoundPanel::controlsChanged);
    for (QSpinBox* time : {ui_.attackSetting, ui_.releaseSetting, ui_.glideSetting}) {
        time->setKeyboardTracking(false);  // a time applies when typed in full
        connect(time, &QSpinBox::valueChanged, this, &SoundPanel::controlsChanged);
    }
    connect(ui_.silenceButton, &QPushButton::clicked, this, &SoundPanel::silenceClicked);
}

void SoundPanel::addShortcuts() {
    // On the window, since the panel may be hidden behind another settings tab (a hidden
    // widget's shortcuts do nothing); the keys work wherever the panel is shown too.
    QWidget* const owner = parentWidget() != nullptr ? parentWidget()->window() : this;
    for (std::size_t i = 0; i < kNoteModeChoices.size(); ++i) {
        auto* shortcut = new QShortcut(shortcuts::keys(kModeKeys[i]), owner);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, i] { chooseMode(static_cast<NoteMode>(i)); });
    }
    auto* silence = new QShortcut(shortcuts::keys(shortcuts::kSilence), owner);
    silence->setContext(Qt::ApplicationShortcut);
    connect(silence, &QShortcut::activated, this, [this] {
        // In Short mode the button is disabled, and the shortcut then does nothing either.
        if (ui_.silenceButton->isEnabled()) {
            emit silenceClicked();
        }
    });
}

void SoundPanel::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    sound_ = settings.values().sound;
    showSettings();
    apply();
}

void SoundPanel::apply() {
    if (gen_) {
        audio::voices::VoiceEngine& voices = gen_->voices();
        voices.setTimbre(sound_.timbre);
        // The engine takes seconds: 250 ms goes over as 0.25.
        voices.setAttack(sound_.attackMs / 1000.0);
        voices.setRelease(sound_.releaseMs / 1000.0);
        voices.setGlide(sound_.glideMs / 1000.0);
    }
    ui_.silenceButton->setEnabled(sound_.noteMode != NoteMode::Short);
    emit modeChosen(sound_.noteMode);
}

// Goes through the chooser, so that controlsChanged() applies and stores the mode; choosing the
// mode already shown emits nothing.
void SoundPanel::chooseMode(NoteMode mode) {
    ui_.noteModeChooser->setCurrentIndex(static_cast<int>(mode));
}

void SoundPanel::showSettings() {
    // Unblocked, the first setter would run controlsChanged(), which reads the other controls' old
    // values back over sound_.
    const QSignalBlocker mode(ui_.noteModeChooser);
    const QSignalBlocker timbre(ui_.timbreChooser);
    const QSignalBlocker attack(ui_.attackSetting);
    const QSignalBlocker release(ui_.releaseSetting);
    const QSignalBlocker glide(ui_.glideSetting);
    ui_.noteModeChooser->setCurrentIndex(static_cast<int>(sound_.noteMode));
    ui_.timbreChooser->setCurrentIndex(static_cast<int>(sound_.timbre));
    ui_.attackSetting->setValue(wholeMilliseconds(sound_.attackMs));
    ui_.releaseSetting->setValue(wholeMilliseconds(sound_.releaseMs));
    ui_.glideSetting->setValue(wholeMilliseconds(sound_.glideMs));
}

void SoundPanel::controlsChanged() {
    sound_.noteMode = static_cast<NoteMode>(ui_.noteModeChooser->currentIndex());
    sound_.timbre = static_cast<audio::voices::Timbre>(ui_.timbreChooser->currentIndex());
    sound_.attackMs = ui_.attackSetting->value();
    sound_.releaseMs = ui_.releaseSetting->value();
    sound_.glideMs = ui_.glideSetting->value();
    apply();
    store();
    emit soundChanged();
}

// Fractions go too: 12.6 ms is shown, applied and stored as 13. The controls are silent here, so
// soundChanged() is emitted by hand.
void SoundPanel::setSound(const SoundSettings& sound) {
    sound_ = sound;
    showSettings();
    // The controls bring the times into their ranges.
    sound_.attackMs = ui_.attackSetting->value();
    sound_.releaseMs = ui_.releaseSetting->value();
    sound_.glideMs = ui_.glideSetting->value();
    apply();
    store();
    emit soundChanged();
}

void SoundPanel::store() {
    if (settings_ != nullptr) {
        settings_->values().sound = sound_;
        settings_->save();
    }
}
