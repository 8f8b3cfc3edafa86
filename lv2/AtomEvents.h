#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>

#include <cstdint>
#include <cstring>

// The events of an input sequence, read without trusting its alignment: a host may hand the
// buffer on a 4-byte boundary (jalv 1.6.6 does), where reading an event's header in place is
// undefined behaviour. Each header is copied out; a body is given as its bytes.
namespace lv2plugin {

// Calls visit(frames, atom, body) for each whole event in order. Audio thread.
template <typename Visit>
void forEachEvent(const void* sequence, Visit&& visit) noexcept {
    const auto* bytes = static_cast<const uint8_t*>(sequence);
    LV2_Atom whole;
    std::memcpy(&whole, bytes, sizeof whole);
    const uint64_t end = sizeof(LV2_Atom) + uint64_t{whole.size};
    uint64_t at = sizeof(LV2_Atom_Sequence);
    while (at + sizeof(LV2_Atom_Event) <= end) {
        LV2_Atom_Event event;
        std::memcpy(&event, bytes + at, sizeof event);
        const uint64_t bodyEnd = at + sizeof(LV2_Atom_Event) + event.body.size;
        if (bodyEnd > end) {
            return;
        }
        visit(event.time.frames, event.body, bytes + at + sizeof(LV2_Atom_Event));
        at += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + event.body.size));
    }
}

// Points `forge` at an output port's sequence and opens it in `frame`; false when the port is
// not connected or has no room. The host gives the buffer's capacity as the atom's size, copied
// out since the buffer may lie on a 4-byte boundary. Audio thread.
inline bool openSequence(LV2_Atom_Forge& forge, LV2_Atom_Forge_Frame& frame,
                         LV2_Atom_Sequence* port) noexcept {
    if (port == nullptr) {
        return false;
    }
    uint32_t capacity = 0;
    std::memcpy(&capacity, &port->atom.size, sizeof capacity);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(port), capacity);
    return lv2_atom_forge_sequence_head(&forge, &frame, 0) != 0;
}

}  // namespace lv2plugin
