#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/voices/CallbackWake.h"
#include "audio/voices/ChordVoices.h"
#include "audio/voices/ForwardedNotes.h"
#include "audio/voices/NearestKeySnapshot.h"
#include "audio/voices/NoteEvent.h"
#include "audio/voices/NoteModes.h"
#include "audio/voices/ShortNotes.h"
#include "audio/voices/VoiceEngine.h"
#include "platform/MidiCycleOut.h"
#include "platform/SpscQueue.h"

namespace audio::voices {

// A MIDI message the output's callback read, as the main thread is told of it afterwards.
struct PlayedMidi {
    enum class Kind : uint8_t { NoteOn, NoteOff, Control, Program, Bend };
    Kind kind = Kind::NoteOn;
    // NoteOn and NoteOff: the key's index; Control: the controller; Bend: the value's low 7 bits
    uint8_t key = 0;
    // NoteOn: the velocity 1 ... 127; Control: the value; Program: 0 ... 127; Bend: the high 7
    uint8_t value = 0;
    // The voices were told in the callback (Held and Latch mode); else (Short mode) the main
    // thread plays the message as one that came to it, unless it started its short note here.
    bool voiced = false;
    bool started = false;    // a NoteOn that started a note (Short mode: the short note)
    uint8_t channel = 0;     // Control: the message's channel, 0 ... 15
    double frequency = 0.0;  // of a short note started: what it sounds
};

// The MIDI that the output reads in its own callback, into the voice engine at each message's
// frame within the slice: in Held and Latch mode through an audio thread's own NoteModes, whose
// note ids never meet the main thread's. The main thread is told every message afterwards
// (the last note, the log line), and of the events the voices were told (for other
// synthesizers). The keyboard map says what a note plays: by the first note, 40 consecutive
// notes play the keys, row 1's ten first; by the nearest key, the key the main thread's table
// gives; in harmonic chords, a voice of the note's own at its frequency in the chord of every
// note held (whatever the note mode), the window told of each chord afterwards. A pitch bend
// bends every voice; a program change, and every control change (for the controls bound to
// controllers), are handed on to the main thread. In Short mode a note of a key that sounds
// plays the key's short note at its frame (ShortNotes, mixed in the ring's samples), the main
// thread told afterwards; one the pool has no room for is the main thread's to render into the
// ring. The main thread learns of all that, and of the engine's reports, from the wake
// (wake()), given once at the end of a slice that told it anything.
// While the cycle has a MIDI output port (JACK's), the notes go on to the destination from
// here, in the same cycle at their own frames (ForwardedNotes, the owner of what they need);
// the main thread is told only of those that had no port to go to.
class CallbackMidi final : private NoteSink {
  public:
    static constexpr std::size_t kPlayedCapacity = 4096;
    static constexpr std::size_t kChordCapacity = 64;
    static constexpr uint32_t kIdSpace = 2;       // the main thread's notes use 1
    static constexpr uint32_t kChordIdSpace = 3;  // the chords' voices
    static constexpr int32_t kDefaultFirstNote = facts::kMidiFirstNote.defaultValue;

    // Main thread; the engine must outlive it.
    explicit CallbackMidi(VoiceEngine& engine) noexcept;

    VoiceEngine& engine() noexcept { return engine_; }
    // The short notes started from MIDI, rendered by the output with the ring's samples.
    ShortNotes& shortNotes() noexcept { return shortNotes_; }

    // Taken up at the next message. A change of mode forgets every note: the main thread's own
    // change of mode has silenced the voices. Any thread.
    void setMode(NoteMode mode) noexcept;
    // Within facts::kMidiFirstNote's bounds. Any thread.
    void setFirstNote(int32_t note) noexcept;
    // The map and its settings, taken up at the next message. A change of map forgets every
    // note, as a change of mode does. Any thread.
    void setKeyboardMap(const facts::KeyboardMapSettings& settings) noexcept;
    // The nearest-key table, whole. Main thread (the single writer).
    void publishNearestKeys(const NearestKeyMap& map) noexcept { nearestKeys_.publish(map); }
    // Forgets every note at the next message, as after the output stopped (whose voices are
    // silenced when it starts again). Any thread.
    void forgetNotes() noexcept {
        forget_.store(true, std::memory_order_release);
        sounding_.store(0, std::memory_order_release);
    }

    // One message of the slice about to be rendered, `frame` frames into it. Audio thread,
    // before the engine's render.
    void play(const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept;

    // The cycle's MIDI output port, before the cycle's first message and null after its
    // last; and the main thread's control messages for the notes sent on. Audio thread.
    void useMidiOut(platform::MidiCycleOut* out) noexcept;
    void takeMidiOutControl(const uint8_t* bytes, std::size_t size,
                            platform::MidiCycleOut& out) noexcept {
        forwarded_.control(bytes, size, out);
    }

    // False when none waits. Main thread.
    bool popPlayed(PlayedMidi& out) noexcept { return played_.pop(out); }
    bool popSent(NoteEvent& out) noexcept { return sent_.pop(out); }
    // The chords as they sounded, one for each change of the notes held. Main thread.
    bool popChord(Chord& out) noexcept { return chords_.pop(out); }
    // The key's note, started here, is on (held, sustained or latched) as of the last message
    // told. Any thread.
    bool sounding(int32_t row, int32_t tag) const noexcept;
    // The engine reported a note of ours ended: its key is free again. Main thread.
    void noteEnded(uint32_t id) noexcept;
    // True for the ids of the notes the callback started. Any thread.
    static constexpr bool owns(uint32_t id) noexcept {
        return (id >> 28) == kIdSpace || (id >> 28) == kChordIdSpace;
    }
    // Messages the main thread was not told of since the last call, its queue being full.
    // Any thread.
    uint64_t takeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }
    // Given when a slice told the main thread anything, here or in the engine's reports. Its
    // descriptor and take(): main thread.
    CallbackWake& wake() noexcept { return wake_; }
    // The slice's mix is done: wakes the main thread if the slice told it anything, with one
    // write to a non-blocking eventfd, which neither allocates nor waits. Audio thread, once a
    // slice, after the engine's render.
    void sliceMixed() noexcept;

  private:
    // Audio thread, every one.
    bool send(const NoteEvent& event) noexcept override;
    // The event went on to the destination from here (or was a note of those that did).
    bool forward(const NoteEvent& event) noexcept;
    // `mayWait`: what the main thread may take a little later (CallbackWake::sliceEnded).
    void tell(const PlayedMidi& played, bool mayWait = false) noexcept;
    void takeUpdates() noexcept;
    int32_t keyOf(uint8_t note) const noexcept;
    void playKey(uint8_t kind, const uint8_t* bytes, uint32_t frame, bool voiced) noexcept;
    void playChord(uint8_t kind, const uint8_t* bytes, uint32_t frame) noexcept;
    void bend(const uint8_t* bytes, uint32_t frame) noexcept;
    bool playShort(uint8_t index, uint32_t frame, double& freq) noexcept;
    facts::KeyboardMap map() const noexcept { return map_; }

    VoiceEngine& engine_;
    // Audio thread only.
    NoteModes modes_;
    ChordVoices chordVoices_;
    NearestKeyMap nearest_;
    ShortNotes shortNotes_;
    KeyFrequencies keys_{};  // as the engine's snapshot last said: short notes, notes sent on
    uint64_t keysSeen_ = 0;
    bool keysNew_ = false;  // since the notes sent on were last retuned to them
    uint64_t nearestSeen_ = 0;
    std::array<int8_t, facts::kMidiNoteCount> keyOfNote_{};  // the nearest key each note plays
    facts::KeyboardMap map_ = facts::KeyboardMap::FirstNote;
    bool muted_ = false;
    ForwardedNotes forwarded_;
    std::atomic<uint8_t> mode_{static_cast<uint8_t>(NoteMode::Short)};
    std::atomic<int32_t> firstNote_{kDefaultFirstNote};
    std::atomic<bool> forget_{false};
    std::atomic<uint8_t> mapWanted_{static_cast<uint8_t>(facts::KeyboardMap::FirstNote)};
    std::atomic<double> referenceHz_{facts::kReferenceHz.defaultValue};
    std::atomic<int32_t> primeLimit_{facts::kDefaultPrimeLimit};
    std::atomic<bool> bassEqualTempered_{false};
    std::atomic<int32_t> bendRange_{facts::kBendRangeIn.defaultValue};
    NearestKeySnapshot nearestKeys_;
    std::atomic<uint64_t> sounding_{0};  // a bit for each key, by index
    // Audio thread to main thread.
    platform::SpscQueue<PlayedMidi, kPlayedCapacity> played_;
    platform::SpscQueue<NoteEvent, VoiceEngine::kQueueCapacity> sent_;
    platform::SpscQueue<Chord, kChordCapacity> chords_;  // a full queue leaves the window behind
    std::atomic<uint64_t> dropped_{0};
    std::size_t mayWaitPushed_ = 0;  // of played_'s pushes; audio thread only
    CallbackWake wake_;
    // Main thread to audio thread.
    platform::SpscQueue<uint32_t, VoiceEngine::kQueueCapacity> ended_;
};

}  // namespace audio::voices
