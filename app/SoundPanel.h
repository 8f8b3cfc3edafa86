#pragma once

#include <QWidget>

#include <memory>

#include "app/SoundSettings.h"
#include "audio/voices/NoteModes.h"
#include "ui_SoundPanel.h"

class Generator;
class SettingsStore;

// The Sound box: the note mode (Ctrl+1 Short, Ctrl+2 Held, Ctrl+3 Latch), the held notes'
// timbre, attack, release and glide times, and Silence (Ctrl+.), the shortcuts window-wide. The
// times and the timbre go straight to the voice engine; the mode and Silence to whoever plays the
// keys. Main thread.
class SoundPanel : public QWidget {
    Q_OBJECT

  public:
    // `gen` is the controller's generator, which may be made after the panel; it must outlive
    // the panel.
    explicit SoundPanel(std::unique_ptr<Generator>& gen, QWidget* parent = nullptr);
    SoundPanel(const SoundPanel&) = delete;
    SoundPanel& operator=(const SoundPanel&) = delete;

    Ui::SoundPanel& outlets() { return ui_; }
    const SoundSettings& sound() const { return sound_; }
    // Shows and applies the stored settings and stores every later change of them; `settings`
    // must outlive the panel.
    void useSettings(SettingsStore& settings);
    // The settings shown, to the voice engine (once the generator is made) and the mode chosen.
    void apply();
    void chooseMode(audio::voices::NoteMode mode);
    // As if chosen in the panel (a session's sound opened): shown, applied and stored; times
    // out of the controls' ranges come to their nearest bounds.
    void setSound(const SoundSettings& sound);

  signals:
    void modeChosen(audio::voices::NoteMode mode);
    // The user changed a setting, or setSound() did.
    void soundChanged();
    void silenceClicked();

  private:
    void addShortcuts();
    void showSettings();
    void controlsChanged();
    void store();

    Ui::SoundPanel ui_;
    std::unique_ptr<Generator>& gen_;
    SoundSettings sound_;
    SettingsStore* settings_ = nullptr;
};
