#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "midiout/TuningWord.h"

// The MIDI messages the instrument sends to other synthesizers: channel voice messages, the
// registered parameter sequences it needs, and the MIDI Tuning Standard's System Exclusive
// messages. Channels are 0-based here (0 = MIDI channel 1). All pure functions; those that
// write into a caller's buffer take no lock and allocate nothing, for the audio thread.
namespace midiout {

inline constexpr uint8_t kAllDevices = 0x7F;
inline constexpr int kChannels = 16;

struct ShortMessage {
    std::array<uint8_t, 3> bytes{};
    std::size_t size = 3;

    std::span<const uint8_t> view() const { return {bytes.data(), size}; }
    friend bool operator==(const ShortMessage&, const ShortMessage&) = default;
};

ShortMessage noteOn(int channel, int note, int velocity) noexcept;
ShortMessage noteOff(int channel, int note) noexcept;
ShortMessage controlChange(int channel, int controller, int value) noexcept;
ShortMessage programChange(int channel, int program) noexcept;
// bend: 0 … 16383, 8192 = none.
ShortMessage pitchBend(int channel, int bend) noexcept;

// A registered parameter set through data entry and then deselected (RPN 7F 7F), so that a
// later data entry cannot change it by accident.
using RpnSequence = std::array<ShortMessage, 6>;
inline constexpr int kRpnPitchBendRange = 0x0000;
inline constexpr int kRpnTuningProgram = 0x0003;
inline constexpr int kRpnTuningBank = 0x0004;
RpnSequence registeredParameter(int channel, int rpn, int dataMsb, int dataLsb) noexcept;
RpnSequence pitchBendRange(int channel, int semitones, int cents = 0) noexcept;
RpnSequence tuningProgramSelect(int channel, int program) noexcept;
RpnSequence tuningBankSelect(int channel, int bank) noexcept;

// The MPE configuration message (MCM), RPN 6 on the zone's manager channel, the data the number
// of member channels (0 ends the zone), without the data entry LSB, which MCM does not use:
// the lower zone is managed from channel 1 (0 here), its members 2 … memberChannels + 1.
using MpeSequence = std::array<ShortMessage, 5>;
inline constexpr int kRpnMpeConfiguration = 0x0006;
inline constexpr int kLowerZoneManager = 0;
MpeSequence mpeConfiguration(int managerChannel, int memberChannels) noexcept;

// A real-time single note tuning change (applies at once, also to sounding notes):
//   F0 7F <device> 08 02 <program> <count> [<key> xx yy zz] × count F7
struct KeyTuning {
    int key;  // MIDI note number whose tuning changes
    TuningWord word;
};
inline constexpr std::size_t kMaxKeysPerChange = 128;
inline constexpr std::size_t singleNoteTuningSize(std::size_t keys) {
    return 8 + 4 * keys;
}
// Writes the message into out; returns its size, or 0 when out is too short or there are more
// than 128 keys.
std::size_t writeSingleNoteTuning(std::span<uint8_t> out, uint8_t device, int program,
                                  std::span<const KeyTuning> keys) noexcept;
std::vector<uint8_t> singleNoteTuning(uint8_t device, int program, std::span<const KeyTuning> keys);

// A bulk tuning dump (non-real-time, 408 bytes):
//   F0 7E <device> 08 01 <program> <name: 16 ASCII> (xx yy zz) × 128 <checksum> F7
// The checksum is the exclusive or of every byte from 7E to the last frequency byte, in 7 bits.
// Names are cut or padded with spaces to 16 characters; other than printable ASCII becomes '?'.
inline constexpr std::size_t kBulkDumpSize = 408;
std::vector<uint8_t> bulkTuningDump(uint8_t device, int program, std::string_view name,
                                    std::span<const TuningWord, 128> notes);
uint8_t sysexChecksum(std::span<const uint8_t> bytes) noexcept;

}  // namespace midiout
