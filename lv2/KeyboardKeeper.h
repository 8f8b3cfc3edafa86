#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>

#include "audio/voices/KeySnapshot.h"
#include "facts/InstrumentFacts.h"
#include "lv2/KeyboardValues.h"
#include "session/Session.h"

// The plugin's whole keyboard off the audio thread: the keyboard sounding, its stack and the
// twelve presets, as a session. The worker, the host's state calls and instantiate use it, on
// threads of their own; a lock keeps them apart. Never the audio thread.
namespace lv2plugin {

class KeyboardKeeper {
  public:
    // The control ports' keyboard, the stack and presets kept. Nothing when the model cannot
    // make the keyboard. Any thread but the audio thread.
    std::optional<audio::voices::KeyFrequencies> applyPorts(const KeyboardValues& values);

    // A session file's text or a host's state: the keyboard, stack and presets replaced, or
    // nothing changed and why in error. Any thread but the audio thread.
    std::optional<audio::voices::KeyFrequencies> adoptJson(const QByteArray& json,
                                                           const QString& name, QString& error);
    std::optional<audio::voices::KeyFrequencies> adoptFile(const QString& path, QString& error);

    // The session as the state saves it, with the sound settings given. Any thread but the
    // audio thread.
    QByteArray json(double volume, const facts::SoundSettings& sound) const;

    // The keyboard's control-port values, for comparing with the ports. Any thread but the
    // audio thread.
    KeyboardValues values() const;

  private:
    std::optional<audio::voices::KeyFrequencies> adopt(const session::Session& session);

    mutable std::mutex mutex_;
    session::Session session_;
};

// The 40 key frequencies of a keyboard; nothing when the model cannot make it. Any thread but
// the audio thread.
std::optional<audio::voices::KeyFrequencies> frequenciesOf(const session::Keyboard& keyboard);

}  // namespace lv2plugin
