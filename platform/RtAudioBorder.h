#pragma once

#include <RtAudio.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/BackEnds.h"

// RtAudio reports failures by exceptions; here, at the border, they become results. Main
// thread, as every RtAudio call of ours.
namespace platform {

// Runs `call`; false, with RtAudio's message in `error` when given, if it threw.
template <typename Call>
bool rtAudioCall(Call&& call, std::string* error = nullptr) noexcept {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const RtAudioError& failure) {
        if (error != nullptr) {
            *error = failure.getMessage();
        }
        return false;
    }
}

// An RtAudio on the back end's API, quiet; none where that API is not compiled in or fails.
std::unique_ptr<RtAudio> makeRtAudio(AudioBackEnd backEnd);
RtAudio::StreamParameters outputParameters(unsigned int device);
RtAudio::StreamOptions streamOptions();

}  // namespace platform
