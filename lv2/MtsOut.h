#pragma once

#include <lv2/atom/forge.h>

#include <cstdint>

#include "audio/voices/KeySnapshot.h"

// The plugin's MIDI output, as the program's MIDI output in MTS mode: before each note-on a
// real-time single note tuning change for that note alone, then the note on channel 1; the
// note-offs as they come; and when the keyboard or the first note changes, all 40 notes in one
// change. Audio thread only, as every call.
namespace lv2plugin {

class MtsOut {
  public:
    void init(LV2_URID_Map* map) noexcept;
    // Starts the block's sequence in the port's buffer; nothing is written when the buffer is
    // missing.
    void begin(LV2_Atom_Sequence* port) noexcept;
    // False, with nothing written, for a frequency that does not sound.
    bool noteOn(uint32_t frame, uint8_t note, uint8_t velocity, double frequency) noexcept;
    void noteOff(uint32_t frame, uint8_t note) noexcept;
    void retuneAll(uint32_t frame, int32_t firstNote,
                   const audio::voices::KeyFrequencies& frequencies) noexcept;
    void finish() noexcept;

  private:
    void write(uint32_t frame, const uint8_t* bytes, uint32_t size) noexcept;

    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame frame_{};
    LV2_URID midiEvent_ = 0;
    bool open_ = false;
};

}  // namespace lv2plugin
