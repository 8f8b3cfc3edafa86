#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/voices/KeySnapshot.h"
#include "lv2/Instrument.h"
#include "lv2/KeyboardKeeper.h"
#include "lv2/KeyboardValues.h"
#include "lv2/MtsOut.h"
#include "lv2/NotesOut.h"
#include "lv2/PatchOut.h"
#include "lv2/PluginPorts.h"

// One instance of the plugin: its ports, the instrument that sounds, and the keyboard kept off
// the audio thread. The keyboard is computed by the worker, never in run(): a control change or
// a session file goes to the worker, and its frequencies come back to run().
namespace lv2plugin {

struct Uris {
    LV2_URID atomPath = 0;
    LV2_URID atomString = 0;
    LV2_URID atomObject = 0;
    LV2_URID atomUrid = 0;
    LV2_URID midiEvent = 0;
    LV2_URID patchGet = 0;
    LV2_URID patchSet = 0;
    LV2_URID patchProperty = 0;
    LV2_URID patchValue = 0;
    LV2_URID sessionParameter = 0;
    LV2_URID stateSession = 0;
    LV2_URID statePorts = 0;
};

// What run() asks of the worker, and what comes back: plain bytes through the host's rings.
struct WorkRequest {
    enum class Kind : uint32_t { Retune, LoadFile };
    Kind kind = Kind::Retune;
    KeyboardValues keyboard{};  // Retune
    uint32_t pathBytes = 0;     // LoadFile: the path's bytes follow, without a terminator
};
inline constexpr uint32_t kLongestPath = 4096;
// The longest path a response carries back (hosts' rings hold 4096 bytes, as jalv's).
inline constexpr uint32_t kLongestToldPath = 2048;

struct WorkResponse {
    WorkRequest::Kind kind = WorkRequest::Kind::Retune;
    bool done = false;  // false: nothing changed, the keys are not set
    audio::voices::KeyFrequencies keys{};
    uint32_t pathBytes = 0;  // LoadFile done: the file's path follows, without a terminator
};

// The values save() reads while run() goes on: written by run(), read by save().
struct SavedControls {
    std::array<std::atomic<float>, kControlCount> values{};
};

struct Plugin {
    // Instantiate thread.
    static Plugin* create(double rate, const LV2_Feature* const* features);

    // Audio thread.
    void run(uint32_t frames) noexcept;
    // `path` holds the response's pathBytes.
    void respond(const WorkResponse& response, const uint8_t* path) noexcept;

    // The host's worker thread.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respondTo, LV2_Worker_Respond_Handle to,
                           uint32_t size, const void* data);

    // The host's state calls (save may come while run() goes on; restore does not).
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    std::array<void*, kPortCount> ports{};

  private:
    float control(uint32_t index) const noexcept;
    void readSound() noexcept;
    void readKeyboardMap() noexcept;
    void readKeyboard() noexcept;
    void handleMessage(const LV2_Atom& atom, const uint8_t* body, uint32_t frame) noexcept;
    void handlePatchSet(const LV2_Atom_Object* object) noexcept;
    void handlePatchGet(const LV2_Atom_Object* object, uint32_t frame) noexcept;
    void playMidi(const uint8_t* message, uint32_t size, uint32_t frame) noexcept;
    void schedule(const WorkRequest& request, const uint8_t* tail, uint32_t tailBytes) noexcept;

    LV2_URID_Map* map_ = nullptr;
    LV2_Worker_Schedule* worker_ = nullptr;
    Uris uris_;
    std::unique_ptr<Instrument> instrument_;
    MtsOut mtsOut_;
    PatchOut patchOut_;
    KeyboardKeeper keeper_;
    SavedControls saved_;

    // Audio thread only (and restore, which never overlaps run()).
    KeyboardValues seen_{};  // the keyboard ports' values the keyboard last followed
    bool retunePending_ = false;
    bool retuneInFlight_ = false;
    bool keysChanged_ = false;  // the MIDI output owes the 40 notes' tunings
    SoundValues sound_{};
    facts::KeyboardMapSettings keyboardMap_{};
    NotesOut notesOut_;
    // The session file last loaded (none after a restore), told to the host when it asks and
    // once it is loaded.
    std::array<uint8_t, kLongestPath> path_{};
    uint32_t pathBytes_ = 0;
    bool pathToTell_ = false;
    std::array<uint8_t, sizeof(WorkRequest) + kLongestPath> request_{};
    // A patch message copied out of the input, 8-byte aligned: its path and a little more.
    std::array<uint64_t, (kLongestPath + 256) / 8> message_{};
};

}  // namespace lv2plugin
