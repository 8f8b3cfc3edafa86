#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace midiout {

// Writes System Exclusive messages as they go over the wire (a .syx file, which librarians and
// synthesizers' editors load). Replaces the file. False, with one log line, when it cannot be
// written completely. Any thread but the audio thread.
bool writeSyxFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace midiout
