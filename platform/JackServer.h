#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The JACK server this process would join, shared by the audio output and the MIDI input, so
// that start-up connects once: the client that finds the server is the output's client, and
// while the output holds it the MIDI input's and output's ports are the output client's own MIDI
// ports. Main thread, as every function here but passMidiOn.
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
// The client the audio output holds (null: none), with the flag libjack's thread sets once its
// server shut it down; both must stay valid until it is set again (set by the output).
void setOutputClient(jack_client_t* client, const std::atomic<bool>* serverGone);
// The output's client while it holds one whose server has not gone away, else null.
jack_client_t* outputClient();
// The output holds a client whose server went away: the output's next start makes a new one.
bool outputClientLost();
// The audio output's MIDI input port by its full name while the output holds it (set by the
// output), else empty.
void setOutputMidiPort(std::string name);
const std::string& outputMidiPort();
// The audio output's MIDI output port while the output holds it (set by the output, and cleared
// before its client goes): the port's full name and the queue its cycle writes out. Its ports
// are listed and connected through outputClient().
struct OutputMidiOut {
    std::string port;
    OutgoingMidi* queue = nullptr;
    uint64_t generation = 0;  // counted by setOutputMidiOut: a new client has a new one
};
// A record with a null queue clears it.
void setOutputMidiOut(OutputMidiOut midiOut);
// The record while the output holds a client whose server has not gone away, else null.
const OutputMidiOut* outputMidiOut();
// True when a server answers: at once while the output holds a client of it, else by asking.
bool answers();
// A client of the server, never starting one, with libjack's own error printing silenced; null
// without a server.
jack_client_t* openQuietly(const char* name);

// The MIDI output ports of the server that are not `client`'s own, by their full names.
std::vector<std::string> midiSources(jack_client_t* client);
// The MIDI input ports of the server that are not `client`'s own, by their full names.
std::vector<std::string> midiDestinations(jack_client_t* client);
// Connects `source` to `target` through `client`, keeping the connections others made; true
// when they are connected.
bool connectPorts(jack_client_t* client, const std::string& source, const std::string& target);
void disconnectPorts(jack_client_t* client, const std::string& source, const std::string& target);

// Who takes the messages of the output's MIDI port that the output does not play itself (while
// it is not playing): the MIDI input riding on the output's client.
struct MidiListener {
    // The output's process thread; quick, as a JACK client's MIDI handler.
    void (*take)(void* context, const uint8_t* bytes, std::size_t size);
    void* context;
};
// The listener from now on (null: none). Once it returns no call of the one it replaced runs.
void setMidiListener(const MidiListener* listener);
// Hands a message to the listener, if there is one. The output's process thread.
void passMidiOn(const uint8_t* bytes, std::size_t size) noexcept;

}  // namespace platform::jackServer
