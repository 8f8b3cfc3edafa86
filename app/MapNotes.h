#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/voices/ChordVoices.h"
#include "facts/InstrumentFacts.h"
#include "model/Chord.h"
#include "model/NearestKeyMap.h"

class Generator;

// The keyboard map's share of the notes: the nearest-key table, rebuilt whenever the keyboard
// or the map changes and handed to the output's callback and to the MIDI the main thread
// takes; in harmonic chords, that MIDI sounded as chords through the held notes' sink; the
// pitch bend; and the window told of every chord, the callback's included. Main thread.
class MapNotes : public QObject {
    Q_OBJECT

  public:
    // The ids of the chords the main thread sounds.
    static constexpr uint32_t kIdSpace = 4;

    // `gen` may be made after the notes; it and `sink` must outlive them.
    MapNotes(std::unique_ptr<Generator>& gen, audio::voices::NoteSink& sink,
             QObject* parent = nullptr);

    const facts::KeyboardMapSettings& settings() const { return settings_; }
    // True when the map itself changed: the caller ends every other note, as for a change of
    // mode.
    bool setKeyboardMap(const facts::KeyboardMapSettings& settings);
    // The keyboard changed, or the output starts: the table rebuilt, the callback told.
    void publish();

    // In harmonic chords, MIDI the main thread takes. Velocity 1 ... 127.
    void chordNoteOn(int note, int velocity);
    void chordNoteOff(int note);
    void controlChange(int controller, int value);
    // A MIDI pitch bend, 0 ... 16383.
    void pitchBend(int value);
    // One the output's callback played into the voices already.
    void pitchBendTold(int value);
    // The voices were silenced, or the output stopped.
    void forget();
    static constexpr bool owns(uint32_t id) { return (id >> 28) == kIdSpace; }
    void noteEnded(uint32_t id);
    // The chords the output's callback sounded since the last call: the last one is shown.
    void takeCallbackChords();

  signals:
    // The chord the held notes sound now, as chordText names it ("" with none), and its notes'
    // frequencies, rising.
    void chordSounded(const QString& text);
    void chordNotesSounded(const std::vector<double>& freqs);
    // The nearest-key table, rebuilt.
    void nearestKeysChanged(const NearestKeyMap& map);
    // Every voice sounds its frequency times `ratio` now (a pitch bend): for other synthesizers.
    void pitchBent(double ratio);

  private:
    void sounded(const Chord& chord);

    std::unique_ptr<Generator>& gen_;
    facts::KeyboardMapSettings settings_;
    NearestKeyMap nearest_;
    audio::voices::ChordVoices chords_;
};
