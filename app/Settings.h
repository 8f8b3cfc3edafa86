#pragma once

#include <QString>

#include <vector>

#include "app/MidiLearnControls.h"
#include "app/MidiMap.h"
#include "app/SoundSettings.h"
#include "facts/InstrumentFacts.h"
#include "midiout/ChannelBend.h"
#include "platform/OutputPreferences.h"

// The Record tab's choices: the settings' names and the titles shown, in the choosers' order.
inline constexpr std::array<SoundChoice, 2> kRecordFileTypes{{{"wav", "WAV"}, {"flac", "FLAC"}}};
inline constexpr std::array<SoundChoice, 2> kRecordSampleFormats{
    {{"pcm24", "24-bit"}, {"float", "32-bit float"}}};

// Semitones.
inline constexpr int kHighestMidiBendRange = facts::kBendRange.highest;

// What the instrument keeps between runs, in the user's configuration directory (QSettings,
// organisation and application "justkeys"). The keyboard itself always starts from its defaults.
struct InstrumentSettings {
    int midiFirstNote = facts::kMidiFirstNote.defaultValue;
    QString midiSource;       // empty: none
    QString midiDestination;  // of the MIDI output; empty: none
    QString midiTuningMode;   // mts, bend or none; empty: mts
    int midiBendRange = facts::kBendRange.defaultValue;
    bool midiUseChannel10 = facts::kUseChannel10.defaultValue;
    facts::KeyboardMapSettings keyboardMap;     // how MIDI notes play
    std::vector<midiLearn::Binding> midiLearn;  // the controllers that move controls
    QString audioBackEnd;  // jack, pulse, alsa or null; empty: the first that answers
    QString audioDevice;
    int sliceFrames = static_cast<int>(facts::kSliceFrames.defaultValue);
    SoundSettings sound;
    bool recordFlac = false;   // the Record tab's file type: FLAC, or else WAV
    bool recordFloat = false;  // its samples in WAV: 32-bit float, or else 24-bit

    bool operator==(const InstrumentSettings&) const = default;
};

// Stored values out of range come back as the nearest bound (slice length, the voices' times)
// or the default (first note, back end, note mode, timbre), with one log line each, as is a
// MIDI controller binding of an unknown control, a controller out of 0 ... 119 or a channel out
// of 1 ... 16, or of a controller and channel bound already (the others are kept); a slice
// length that some other bounds may have let through (1 ... 2^20 frames) comes to the nearest
// bound without one.
InstrumentSettings loadSettings();
// The slice length is left out unless `withSliceFrames`: while one is being found. False when
// the settings could not be written (a configuration directory that is a file, say), logged
// once until a write succeeds again; the log line shows in the window's status bar. Main thread.
bool saveSettings(const InstrumentSettings& settings, bool withSliceFrames = true);
// True when a slice length is stored: one the user chose or one found to hold.
bool sliceFramesStored();
platform::OutputPreferences outputPreferencesOf(const InstrumentSettings& settings);

// The one copy of the settings while the instrument runs: the panels change it and store it.
// Main thread.
class SettingsStore {
  public:
    SettingsStore() = default;
    explicit SettingsStore(const InstrumentSettings& values) : values_(values) {}

    InstrumentSettings& values() { return values_; }
    const InstrumentSettings& values() const { return values_; }
    // While a slice length is being found it is left out of the store, until one holds.
    void holdSliceFrames(bool held) { sliceFramesHeld_ = held; }
    void save() const { saveSettings(values_, !sliceFramesHeld_); }

  private:
    InstrumentSettings values_;
    bool sliceFramesHeld_ = false;
};
