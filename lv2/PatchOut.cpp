#include "lv2/PatchOut.h"

#include <lv2/patch/patch.h>

#include <cstring>

#include "lv2/AtomEvents.h"

namespace lv2plugin {

void PatchOut::init(LV2_URID_Map* map) noexcept {
    lv2_atom_forge_init(&forge_, map);
    patchSet_ = map->map(map->handle, LV2_PATCH__Set);
    patchProperty_ = map->map(map->handle, LV2_PATCH__property);
    patchValue_ = map->map(map->handle, LV2_PATCH__value);
}

void PatchOut::begin(LV2_Atom_Sequence* port) noexcept {
    open_ = openSequence(forge_, sequence_, port);
}

void PatchOut::setPath(uint32_t frame, LV2_URID property, const uint8_t* path,
                       uint32_t bytes) noexcept {
    // The event's time and header, the object's header and body, its two keys with their
    // values, the path with its terminator, each padded: a message cut short would be worse
    // than none.
    const uint64_t needed = 16 + 16 + 16 + 16 + 16 + lv2_atom_pad_size(bytes + 1);
    if (!open_ || forge_.size - forge_.offset < needed) {
        return;
    }
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_object(&forge_, &object, 0, patchSet_);
    lv2_atom_forge_key(&forge_, patchProperty_);
    lv2_atom_forge_urid(&forge_, property);
    lv2_atom_forge_key(&forge_, patchValue_);
    lv2_atom_forge_path(&forge_, reinterpret_cast<const char*>(path), bytes);
    lv2_atom_forge_pop(&forge_, &object);
}

void PatchOut::finish() noexcept {
    if (open_) {
        lv2_atom_forge_pop(&forge_, &sequence_);
    }
}

}  // namespace lv2plugin
