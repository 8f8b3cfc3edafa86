#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/JackServer.h"
#include "platform/Log.h"
#include "platform/RtAudioBorder.h"
#include "platform/Threads.h"

// Which back end and device the output plays on: JUSTKEYS_AUDIO, else the preferences, else
// the first back end that answers.
namespace platform {
namespace {

struct Setting {
    bool valid = true;
    std::optional<AudioBackEnd> backEnd;
    std::string device;
};

// Main thread.
Setting readSetting() {
    const char* raw = std::getenv("JUSTKEYS_AUDIO");
    Setting setting;
    if (raw == nullptr || *raw == '\0') {
        return setting;
    }
    const std::string text(raw);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        setting.device = text.substr(colon + 1);
    }
    setting.backEnd = backEndNamed(text.substr(0, colon));
    setting.valid = setting.backEnd.has_value();
    return setting;
}

int silenceCallback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus, void*) {
    std::fill_n(static_cast<float*>(out), 2 * frames, 0.0f);
    return 0;
}

void ignoreError(RtAudioError::Type, const std::string&) {}

// Main thread. PulseAudio (or PipeWire's server for it) answers when a stream can be opened.
bool pulseAnswers(RtAudio& rt, unsigned int device, uint32_t sliceFrames) {
    auto parameters = outputParameters(device);
    auto options = streamOptions();
    unsigned int frames = sliceFrames;
    bool open = false;
    rtAudioCall([&] {
        rt.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames, silenceCallback,
                      nullptr, &options, ignoreError);
        open = rt.isStreamOpen();
        if (open) {
            rt.closeStream();
        }
    });
    return open;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Main thread. The device named by number or by (part of) its name, or the back end's
// default output.
std::optional<unsigned int> deviceOn(RtAudio& rt, const std::string& wanted) {
    std::optional<unsigned int> found;
    rtAudioCall([&] {
        const unsigned int count = rt.getDeviceCount();
        if (count == 0) {
            return;
        }
        if (wanted.empty()) {
            found = std::min(rt.getDefaultOutputDevice(), count - 1);
        } else if (allDigits(wanted)) {
            const unsigned long index = std::strtoul(wanted.c_str(), nullptr, 10);
            if (index < count) {
                found = static_cast<unsigned int>(index);
            }
        } else {
            for (unsigned int i = 0; i < count && !found; ++i) {
                const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
                if (info.probed && info.name.find(wanted) != std::string::npos) {
                    found = i;
                }
            }
        }
    });
    return found;
}

// An output found on a back end, or why there was none.
struct Found {
    std::optional<AudioComponent> component;
    const char* why = "";
};

// Main thread. On JACK the client that asks for the rate is kept for the output; the server
// is used at whatever rate it runs.
Found findJack(const std::string& device, uint32_t sliceFrames) {
    if (!jackServer::rate()) {
        return {std::nullopt, "no server running"};
    }
    return {AudioComponent{AudioBackEnd::jack, 0, device, sliceFrames}};
}

// Main thread.
Found findOn(AudioBackEnd backEnd, const std::string& device, uint32_t sliceFrames) {
    if (backEnd == AudioBackEnd::null) {
        return {AudioComponent{AudioBackEnd::null, 0, "", sliceFrames}};
    }
    if (backEnd == AudioBackEnd::jack) {
        return findJack(device, sliceFrames);
    }
    auto rt = makeRtAudio(backEnd);
    if (!rt) {
        return {std::nullopt, "not built into RtAudio"};
    }
    const auto index = deviceOn(*rt, device);
    // PulseAudio lists its devices from its server: none without one.
    const bool pulse = backEnd == AudioBackEnd::pulse;
    if (!index) {
        return {std::nullopt, !device.empty() ? "no such device"
                              : pulse         ? "no server running"
                                              : "no output device"};
    }
    if (pulse && !pulseAnswers(*rt, *index, sliceFrames)) {
        return {std::nullopt, "no server running"};
    }
    return {AudioComponent{backEnd, *index, "", sliceFrames}};
}

// Main thread only.
std::string backEndsRefused;

// Main thread. Each back end asked, as far as one answers; those that did not are kept, each
// with why.
std::optional<AudioComponent> firstAnswering(const std::vector<AudioBackEnd>& backEnds,
                                             const std::string& device, uint32_t sliceFrames) {
    std::string tried;
    for (const AudioBackEnd backEnd : backEnds) {
        Found found = findOn(backEnd, device, sliceFrames);
        if (found.component) {
            return found.component;
        }
        tried += std::string(tried.empty() ? "" : "; ") + namesOf(backEnd).title + ": " + found.why;
    }
    backEndsRefused = tried;
    return std::nullopt;
}

}  // namespace

std::optional<AudioComponent> findDefaultOutput(const ComponentDescription& description,
                                                const OutputPreferences& preferences) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (description.componentType != kOutputType ||
        description.componentSubType != kDefaultOutputSubType ||
        description.componentManufacturer != kSystemManufacturer) {
        return std::nullopt;
    }
    backEndsRefused.clear();
    const Setting setting = readSetting();
    const uint32_t frames = sliceFramesWithinBounds(preferences.sliceFrames);
    if (!setting.valid) {
        logLine("JUSTKEYS_AUDIO names no audio back end: use jack, pulse, alsa or null.");
        return std::nullopt;
    }
    if (setting.backEnd) {
        return firstAnswering({*setting.backEnd}, setting.device, frames);
    }
    if (preferences.backEnd) {
        return firstAnswering({*preferences.backEnd}, preferences.device, frames);
    }
    std::vector<AudioBackEnd> automatic;
    for (const BackEndNames& names : kBackEnds) {
        if (names.backEnd != AudioBackEnd::null) {  // played into by choice only
            automatic.push_back(names.backEnd);
        }
    }
    return firstAnswering(automatic, "", frames);
}

std::string whyNoDefaultOutput() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return backEndsRefused;
}

}  // namespace platform
