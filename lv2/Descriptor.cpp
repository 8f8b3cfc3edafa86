// The plugin's entry points for the host: plain C functions that hand each call to the instance.

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "lv2/Plugin.h"

namespace {

using lv2plugin::Plugin;

Plugin* self(LV2_Handle handle) {
    return static_cast<Plugin*>(handle);
}

// Instantiate thread.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    try {
        return Plugin::create(rate, features);
    } catch (...) {
        return nullptr;
    }
}

// Audio thread (connections may change between blocks).
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    if (port < lv2plugin::kPortCount) {
        self(handle)->ports[port] = data;
    }
}

// Audio thread.
void run(LV2_Handle handle, uint32_t frames) {
    self(handle)->run(frames);
}

// Instantiate thread.
void cleanup(LV2_Handle handle) {
    delete self(handle);
}

// The host's worker thread.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle to, uint32_t size, const void* data) {
    // Nothing may leave a C entry point by an exception: one the heap throws fails the job.
    try {
        return self(handle)->work(respond, to, size, data);
    } catch (...) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

// Audio thread, after run().
LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) {
    lv2plugin::WorkResponse response;
    if (size < sizeof response) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    std::memcpy(&response, data, sizeof response);
    if (response.pathBytes > lv2plugin::kLongestPath ||
        size != sizeof response + response.pathBytes) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    self(handle)->respond(response, static_cast<const uint8_t*>(data) + sizeof response);
    return LV2_WORKER_SUCCESS;
}

// The host's state threads.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t, const LV2_Feature* const*) {
    try {
        return self(handle)->save(store, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
    try {
        return self(handle)->restore(retrieve, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// Discovery thread.
const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker{work, workResponse, nullptr};
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) {
        return &worker;
    }
    if (std::strcmp(uri, LV2_STATE__interface) == 0) {
        return &state;
    }
    return nullptr;
}

const LV2_Descriptor kDescriptor{
    lv2plugin::kPluginUri, instantiate, connectPort, nullptr, run, nullptr, cleanup, extensionData};

}  // namespace

// Discovery thread.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
