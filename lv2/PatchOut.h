#pragma once

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>

// The plugin's notify port: patch:Set messages telling the host (and the plugin's UI) the
// session file's path. Audio thread only, but init.
namespace lv2plugin {

class PatchOut {
  public:
    // Instantiate thread.
    void init(LV2_URID_Map* map) noexcept;
    // Starts the block's sequence in the port's buffer; nothing is written when the buffer is
    // missing.
    void begin(LV2_Atom_Sequence* port) noexcept;
    // A patch:Set of `property` to the path of `bytes` bytes (no terminator); left out whole
    // when the buffer has no room for it.
    void setPath(uint32_t frame, LV2_URID property, const uint8_t* path, uint32_t bytes) noexcept;
    void finish() noexcept;

  private:
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    LV2_URID patchSet_ = 0;
    LV2_URID patchProperty_ = 0;
    LV2_URID patchValue_ = 0;
    bool open_ = false;
};

}  // namespace lv2plugin
