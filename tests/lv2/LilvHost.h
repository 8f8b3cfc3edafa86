#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The plugin loaded by lilv in the test's process, as a host loads it: every port connected,
// the worker's requests done between blocks, its state saved by lilv to a directory that jalv
// can load. All of it on the test's thread.
class LilvHost {
  public:
    LilvHost() = default;
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;
    ~LilvHost();

    // The bundle under lv2Path instantiated at the rate; false with failure() saying why.
    bool load(const std::string& lv2Path, const char* pluginUri, double rate);

    // A control port's value from the next block on.
    void set(const std::string& symbol, float value);
    // A patch:Set of the plugin's file parameter with the path, in the next block.
    void setPath(const char* property, const std::string& path);
    // A MIDI message at its frame in the next block; messages go in the order given, which
    // must be their frames'.
    void midi(uint32_t frame, const std::vector<uint8_t>& message);
    // A patch:Get of the property (of every parameter for null), in the next block.
    void get(const char* property);
    // The left output of the last block.
    const std::vector<float>& left() const { return ports_[leftPort_].audio; }
    // The paths the last block's outputs set the property to by patch:Set, in order.
    std::vector<std::string> pathsSet(const char* property);

    // A block of `frames`, then the work it asked for and the work's responses. The block
    // itself allocates nothing in the host while no work is asked for.
    void runBlock(uint32_t frames);

    // The instance's state saved as dir/state.ttl; false with failure() saying why.
    bool saveState(const std::string& dir);

    const std::string& failure() const { return failure_; }

  private:
    struct Port {
        enum class Kind { Control, Audio, AtomIn, AtomOut, Other } kind = Kind::Other;
        float value = 0.0f;
        std::vector<float> audio;
        std::vector<uint64_t> atoms;  // 64-bit words: atoms are 8-byte aligned
    };

    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    bool connectPorts(uint32_t frames);
    // The atom that the buffer begins with, for the next block's input.
    void queueMessage(const std::vector<uint8_t>& buffer);
    void prepareAtoms();
    static LV2_URID mapOf(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapOf(LV2_URID_Unmap_Handle handle, LV2_URID urid);
    static LV2_Worker_Status scheduleOf(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                        const void* data);
    static LV2_Worker_Status respondOf(LV2_Worker_Respond_Handle handle, uint32_t size,
                                       const void* data);
    static const void* valueOf(const char* symbol, void* self, uint32_t* size, uint32_t* type);

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    std::map<std::string, LV2_URID> urids_;
    std::vector<std::string> uris_;  // by urid - 1
    LV2_URID_Map mapFeature_{this, &LilvHost::mapOf};
    LV2_URID_Unmap unmapFeature_{this, &LilvHost::unmapOf};
    LV2_Worker_Schedule scheduleFeature_{this, &LilvHost::scheduleOf};
    std::vector<LV2_Feature> features_;
    std::vector<const LV2_Feature*> featureList_;
    std::vector<Port> ports_;
    std::map<std::string, uint32_t> portBySymbol_;
    std::vector<std::vector<uint8_t>> requests_;
    std::vector<std::vector<uint8_t>> responses_;
    struct Pending {
        uint32_t frame = 0;
        std::vector<uint8_t> atom;
    };
    std::vector<Pending> pending_;  // the atoms of the next block's input, in order of frame
    std::size_t pendingCount_ = 0;  // of them, those in the block under way
    std::string failure_;
    uint32_t leftPort_ = 0;
    LV2_URID chunk_ = 0;
    LV2_URID sequence_ = 0;
};
