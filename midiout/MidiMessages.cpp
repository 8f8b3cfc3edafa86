/*
 * Builds MIDI messages as plain bytes: short channel messages, sequences of control changes that
 * set registered parameters, and system exclusive messages that carry tunings. Values pass through
 * clamping helpers, so an out-of-range argument is limited and cannot break the framing of a
 * message. The tuning change can be written into the caller's buffer without allocating; the
 * functions that return vectors allocate.
 */
#include "midiout/MidiMessages.h"

#include <algorithm>

namespace midiout {
namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kUniversalNonRealTime = 0x7E;
constexpr uint8_t kUniversalRealTime = 0x7F;
constexpr uint8_t kMidiTuning = 0x08;
constexpr uint8_t kBulkDump = 0x01;
constexpr uint8_t kSingleNoteChange = 0x02;
constexpr std::size_t kNameLength = 16;

constexpr uint8_t kRpnMsb = 0x65;
constexpr uint8_t kRpnLsb = 0x64;
constexpr uint8_t kDataEntryMsb = 0x06;
constexpr uint8_t kDataEntryLsb = 0x26;
// All 14 bits set, sent as 0x7F and 0x7F: the number that selects no parameter.
constexpr int kRpnNull = 0x3FFF;

// A data byte with its top bit set would be read as a status byte. Clamping sends 200 as 127,
// where masking would turn it into 72.
uint8_t data7(int value) noexcept {
    return static_cast<uint8_t>(std::clamp(value, 0, 0x7F));
}

// The kind fills the high four bits and the channel the low four: 0x90 on channel 2 gives 0x92.
uint8_t status(uint8_t kind, int channel) noexcept {
    return static_cast<uint8_t>(kind | (std::clamp(channel, 0, kChannels - 1)));
}

ShortMessage twoData(uint8_t kind, int channel, int first, int second) noexcept {
    return {{status(kind, channel), data7(first), data7(second)}, 3};
}

}  // namespace

ShortMessage noteOn(int channel, int note, int velocity) noexcept {
    return twoData(0x90, channel, note, velocity);
}

ShortMessage noteOff(int channel, int note) noexcept {
    return twoData(0x80, channel, note, 0);
}

ShortMessage controlChange(int channel, int controller, int value) noexcept {
    return twoData(0xB0, channel, controller, value);
}

ShortMessage programChange(int channel, int program) noexcept {
    // The message is two bytes long; the third is only filler, which the length of 2 leaves out.
    return {{status(0xC0, channel), data7(program), 0}, 2};
}

ShortMessage pitchBend(int channel, int bend) noexcept {
    // The 14-bit value goes out low seven bits first: the centre, 8192, becomes 0x00 and 0x40.
    const int value = std::clamp(bend, 0, 0x3FFF);
    return twoData(0xE0, channel, value & 0x7F, value >> 7);
}

RpnSequence registeredParameter(int channel, int rpn, int dataMsb, int dataLsb) noexcept {
    // The order matters: data entry acts on whichever parameter is selected, so the number goes
    // first. The null parameter at the end deselects it, so that a later stray data entry changes
    // nothing.
    return {controlChange(channel, kRpnMsb, (rpn >> 7) & 0x7F),
            controlChange(channel, kRpnLsb, rpn & 0x7F),
            controlChange(channel, kDataEntryMsb, dataMsb),
            controlChange(channel, kDataEntryLsb, dataLsb),
            controlChange(channel, kRpnMsb, kRpnNull >> 7),
            controlChange(channel, kRpnLsb, kRpnNull & 0x7F)};
}

RpnSequence pitchBendRange(int channel, int semitones, int cents) noexcept {
    return registeredParameter(channel, kRpnPitchBendRange, semitones, cents);
}

RpnSequence tuningProgramSelect(int channel, int program) noexcept {
    return registeredParameter(channel, kRpnTuningProgram, program, 0);
}

RpnSequence tuningBankSelect(int channel, int bank) noexcept {
    return registeredParameter(channel, kRpnTuningBank, bank, 0);
}

// Sent on the manager channel, with the count of member channels as the data; 0 switches the zone
// off. There is no low data byte, hence five messages and not registeredParameter's six.
MpeSequence mpeConfiguration(int managerChannel, int memberChannels) noexcept {
    return {controlChange(managerChannel, kRpnMsb, kRpnMpeConfiguration >> 7),
            controlChange(managerChannel, kRpnLsb, kRpnMpeConfiguration & 0x7F),
            controlChange(managerChannel, kDataEntryMsb, std::clamp(memberChannels, 0, 15)),
            controlChange(managerChannel, kRpnMsb, kRpnNull >> 7),
            controlChange(managerChannel, kRpnLsb, kRpnNull & 0x7F)};
}

std::size_t writeSingleNoteTuning(std::span<uint8_t> out, uint8_t device, int program,
                                  std::span<const KeyTuning> keys) noexcept {
    // Checked before anything is written, so a refusal returns 0 and leaves the buffer untouched.
    const std::size_t size = singleNoteTuningSize(keys.size());
    if (keys.size() > kMaxKeysPerChange || out.size() < size) {
        return 0;
    }
    std::size_t at = 0;
    // The key count goes in without data7, so kMaxKeysPerChange has to stay below 128. These seven
    // bytes, four for each key and the end byte make 16 for two keys.
    for (uint8_t byte : {kSysexStart, kUniversalRealTime, data7(device), kMidiTuning,
                         kSingleNoteChange, data7(program), static_cast<uint8_t>(keys.size())}) {
        out[at++] = byte;
    }
    for (const KeyTuning& key : keys) {
        out[at++] = data7(key.key);
        out[at++] = data7(key.word.semitone);
        out[at++] = data7(key.word.fractionMsb);
        out[at++] = data7(key.word.fractionLsb);
    }
    out[at++] = kSysexEnd;
    return at;
}

std::vector<uint8_t> singleNoteTuning(uint8_t device, int program,
                                      std::span<const KeyTuning> keys) {
    std::vector<uint8_t> message(singleNoteTuningSize(keys.size()));
    // Cuts the vector to what was written; with too many keys that is 0, and the caller gets an
    // empty message.
    message.resize(writeSingleNoteTuning(message, device, program, keys));
    return message;
}

std::vector<uint8_t> bulkTuningDump(uint8_t device, int program, std::string_view name,
                                    std::span<const TuningWord, 128> notes) {
    std::vector<uint8_t> message = {kSysexStart, kUniversalNonRealTime, data7(device), kMidiTuning,
                                    kBulkDump,   data7(program)};
    // Six header bytes, 16 of name, 128 notes of three bytes, the checksum and the end byte: 408
    // in all.
    message.reserve(kBulkDumpSize);
    // The name field has a fixed width: shorter names are padded with spaces and longer ones cut.
    // Each byte outside printable ASCII becomes a question mark, so a two-byte UTF-8 letter shows
    // as two.
    for (std::size_t i = 0; i < kNameLength; ++i) {
        const char c = i < name.size() ? name[i] : ' ';
        message.push_back(c >= 0x20 && c < 0x7F ? static_cast<uint8_t>(c) : uint8_t{'?'});
    }
    for (const TuningWord& word : notes) {
        message.push_back(data7(word.semitone));
        message.push_back(data7(word.fractionMsb));
        message.push_back(data7(word.fractionLsb));
    }
    // Covers everything after the start byte, so it has to be computed once all notes are in and
    // before the end byte is added.
    message.push_back(sysexChecksum(std::span(message).subspan(1)));
    message.push_back(kSysexEnd);
    return message;
}

// XORs the bytes, so 0x7E and 0x08 give 0x76; the mask keeps the result a valid data byte, and an
// empty span gives 0.
uint8_t sysexChecksum(std::span<const uint8_t> bytes) noexcept {
    uint8_t sum = 0;
    for (uint8_t byte : bytes) {
        sum ^= byte;
    }
    return sum & 0x7F;
}

}  // namespace midiout
