/*
 * Turns notes and tunings into MIDI events in an LV2 atom sequence. begin() opens the block's
 * sequence; noteOn(), noteOff() and retuneAll() build their bytes and pass them through write();
 * finish() closes it. open_ links them: once the forge refuses a write, the block's later messages
 * are dropped until begin() opens a sequence again. init() must come first, since it sets up the
 * forge and the event type.
 */
#include "lv2/MtsOut.h"

#include <lv2/midi/midi.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "lv2/AtomEvents.h"
#include "midiout/MidiMessages.h"
#include "model/KeyPitch.h"

namespace lv2plugin {

namespace {

constexpr int kChannel = 0;
constexpr int kTuningProgram = 0;

}  // namespace

void MtsOut::init(LV2_URID_Map* map) noexcept {
    lv2_atom_forge_init(&forge_, map);
    midiEvent_ = map->map(map->handle, LV2_MIDI__MidiEvent);
}

void MtsOut::begin(LV2_Atom_Sequence* port) noexcept {
    open_ = openSequence(forge_, frame_, port);
}

void MtsOut::write(uint32_t frame, const uint8_t* bytes, uint32_t size) noexcept {
    if (!open_) {
        return;
    }
    // A message that does not fit is left out whole, never cut.
    if (lv2_atom_forge_frame_time(&forge_, frame) == 0 ||
        lv2_atom_forge_atom(&forge_, size, midiEvent_) == 0 ||
        lv2_atom_forge_write(&forge_, bytes, size) == 0) {
        open_ = false;
    }
}

// The tuning goes out before the note-on at the same frame, so a receiver has the pitch when the
// note starts. True means that the frequency sounds, not that the buffer had room.
bool MtsOut::noteOn(uint32_t frame, uint8_t note, uint8_t velocity, double frequency) noexcept {
    if (!keySounds(frequency)) {
        return false;
    }
    const midiout::KeyTuning tuning{note, midiout::tuningWordFor(frequency)};
    std::array<uint8_t, midiout::singleNoteTuningSize(1)> sysex{};
    const std::size_t size =
        midiout::writeSingleNoteTuning(sysex, midiout::kAllDevices, kTuningProgram, {&tuning, 1});
    write(frame, sysex.data(), static_cast<uint32_t>(size));
    const midiout::ShortMessage on = midiout::noteOn(kChannel, note, velocity);
    write(frame, on.bytes.data(), static_cast<uint32_t>(on.size));
    return true;
}

void MtsOut::noteOff(uint32_t frame, uint8_t note) noexcept {
    const midiout::ShortMessage off = midiout::noteOff(kChannel, note);
    write(frame, off.bytes.data(), static_cast<uint32_t>(off.size));
}

void MtsOut::retuneAll(uint32_t frame, int32_t firstNote,
                       const audio::voices::KeyFrequencies& frequencies) noexcept {
    // Key k gets note firstNote + k: with a first note of 36, key 5 is note 41.
    std::array<midiout::KeyTuning, facts::kKeyCount> keys{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        keys[k] = {firstNote + static_cast<int>(k), midiout::tuningWordFor(frequencies[k])};
    }
    std::array<uint8_t, midiout::singleNoteTuningSize(facts::kKeyCount)> sysex{};
    const std::size_t size =
        midiout::writeSingleNoteTuning(sysex, midiout::kAllDevices, kTuningProgram, keys);
    write(frame, sysex.data(), static_cast<uint32_t>(size));
}

void MtsOut::finish() noexcept {
    if (open_) {
        lv2_atom_forge_pop(&forge_, &frame_);
    }
}

}  // namespace lv2plugin
