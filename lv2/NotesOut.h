#pragma once

#include <array>
#include <cstdint>

#include "audio/voices/KeySnapshot.h"
#include "audio/voices/NoteEvent.h"
#include "lv2/MtsOut.h"

// The notes the plugin's MIDI output holds, as the program's MIDI output holds them: a key the
// voices were told to sound goes out as the note first note + the key's index, tuned to the
// key; a chord's notes, which have no key, do not go out. Every note-on sent is matched by its
// note-off. Audio thread only, as every call.
namespace lv2plugin {

class NotesOut {
  public:
    // An event the voices were told at `frame`, written to `out`.
    void told(const audio::voices::NoteEvent& event, uint32_t frame, int32_t firstNote,
              const audio::voices::KeyFrequencies& keys, MtsOut& out) noexcept;

  private:
    static constexpr int16_t kNoNote = -1;
    void end(std::size_t key, uint32_t frame, MtsOut& out) noexcept;

    std::array<uint32_t, facts::kKeyCount> id_{};  // the voices' note each key's note-on was
    std::array<int16_t, facts::kKeyCount> note_ = [] {
        std::array<int16_t, facts::kKeyCount> notes{};
        notes.fill(kNoNote);
        return notes;
    }();
};

}  // namespace lv2plugin
