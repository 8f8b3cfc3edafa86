#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The JACK server this process would join, shared by the audio output and the MIDI input, so
// that start-up connects once: the client that finds the server is the output's client. Main
// thread, as every function here.
namespace platform {
class OutgoingMidi;
}

namespace platform::jackServer {

inline constexpr const char* kOutputClientName = "justkeys";
// The output client's MIDI input port, read in the output's own cycle: "justkeys:midi_in".
inline constexpr const char* kOutputMidiPort = "midi_in";
// The output client's MIDI output port, written in the output's own cycle: "justkeys:midi_out".
inline constexpr const char* kOutputMidiOutPort = "midi_out";

// The server's sample rate, if one runs. The client opened to ask is kept for takeClient.
std::optional<uint32_t> rate();
// The audio output's client: the one rate() opened, else a new one; null without a server.
jack_client_t* takeClient();
// Closes a client that rate() opened and no one took.
void releaseProbe();
// The output holds a client of the server, or gave it up (false).
void setOutputConnected(bool connected);
// The audio output's MIDI input port by its full name while the output holds it (set by the
// output), else empty.
void setOutputMidiPort(std::string name);
const std::string& outputMidiPort();
// The audio output's MIDI output port while the output holds it (set by the output, and cleared
// before its client goes): the client to list and connect ports from, the port's full name, the
// queue its cycle writes out, and the flag libjack's thread sets once the server went away.
struct OutputMidiOut {
    jack_client_t* client = nullptr;
    std::string port;
    OutgoingMidi* queue = nullptr;
    const std::atomic<bool>* serverGone = nullptr;
    uint64_t generation = 0;  // counted by setOutputMidiOut: a new client has a new one
};
// A record with a null client clears it.
void setOutputMidiOut(OutputMidiOut midiOut);
// The record while the output holds it, else null; its serverGone may be set meanwhile.
const OutputMidiOut* outputMidiOut();
// True when a server answers: at once while the output holds a client of it, else by asking.
bool answers();
// A client of the server, never starting one, with libjack's own error printing silenced; null
// without a server.
jack_client_t* openQuietly(const char* name);

}  // namespace platform::jackServer
