#pragma once

#include <RtMidi.h>

#include <iostream>
#include <memory>
#include <utility>

namespace platform {

// RtMidi prints each error to std::cerr before it throws it while no error callback is set,
// which is so while its objects are made: the caller's one log line says it already. Makes an
// RtMidiIn or RtMidiOut with std::cerr quiet meanwhile; set the error callback on it right
// after. Main thread (our own lines go to stderr, never through std::cerr).
template <typename Midi, typename... Args>
std::unique_ptr<Midi> makeQuietRtMidi(Args&&... args) {
    struct Quiet {
        Quiet() { std::cerr.setstate(std::ios_base::badbit); }
        ~Quiet() { std::cerr.clear(was); }
        std::ios_base::iostate was = std::cerr.rdstate();
    };
    const Quiet quiet;
    return std::make_unique<Midi>(std::forward<Args>(args)...);
}

}  // namespace platform
