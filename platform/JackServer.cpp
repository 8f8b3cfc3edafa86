/*
 * Keeps what the program's main thread shares about its JACK connection: the client the audio
 * output holds, whether that client's server went away, and the output's MIDI ports. rate() may
 * open the client early and keep it, and takeClient() hands that same one to the output, which
 * then records itself and its ports through the setters and clears them before it closes. These
 * records are plain variables touched on the main thread only; passMidiOn() shares just the
 * listener with it, through two atomics.
 */
#include "platform/JackServer.h"

#include <cerrno>
#include <string_view>
#include <thread>

#include "platform/Threads.h"

namespace platform::jackServer {
namespace {

jack_client_t* probe = nullptr;  // opened by rate(), not yet taken
jack_client_t* output = nullptr;
// Points into the output's own client record, so setOutputClient() must clear it before that
// record is destroyed.
const std::atomic<bool>* outputGone = nullptr;
// Never destroyed: an output closed at exit may still set it after static destruction began.
std::string& outputMidi() {
    static auto* const name = new std::string();
    return *name;
}
std::atomic<const MidiListener*> listener{nullptr};
std::atomic<bool> listening{false};  // passMidiOn is in the listener's call

OutputMidiOut& midiOutRecord() {
    static auto* const record = new OutputMidiOut();
    return *record;
}
uint64_t midiOutGenerations = 0;

void silentJackMessage(const char*) {}

}  // namespace

// libjack prints two lines for every failed connection; a missing server is no error here.
jack_client_t* openQuietly(const char* name) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    jack_set_error_function(silentJackMessage);
    jack_set_info_function(silentJackMessage);
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
}

std::optional<uint32_t> rate() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    // The client stays open after its rate is read, so that takeClient() can pass it on without a
    // second connection.
    if (probe == nullptr) {
        probe = openQuietly(kOutputClientName);
    }
    if (probe == nullptr) {
        return std::nullopt;
    }
    return jack_get_sample_rate(probe);
}

jack_client_t* takeClient() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    jack_client_t* client = probe != nullptr ? probe : openQuietly(kOutputClientName);
    // Ownership passes to the caller: a probe left set would let releaseProbe() close a client the
    // output is using.
    probe = nullptr;
    return client;
}

void releaseProbe() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (probe != nullptr) {
        jack_client_close(probe);
        probe = nullptr;
    }
}

void setOutputClient(jack_client_t* client, const std::atomic<bool>* serverGone) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    output = client;
    outputGone = client != nullptr ? serverGone : nullptr;
}

jack_client_t* outputClient() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return outputClientLost() ? nullptr : output;
}

bool outputClientLost() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return output != nullptr && outputGone != nullptr &&
           outputGone->load(std::memory_order_acquire);
}

void setOutputMidiPort(std::string name) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    outputMidi() = std::move(name);
}

const std::string& outputMidiPort() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return outputMidi();
}

void setOutputMidiOut(OutputMidiOut midiOut) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (midiOut.queue == nullptr) {
        midiOutRecord() = OutputMidiOut{};
        return;
    }
    // Clearing the record does not reset the counter: the first queue gets 1 and, after a clear,
    // the next gets 2, so a replacement differs even at the same address.
    midiOut.generation = ++midiOutGenerations;
    midiOutRecord() = std::move(midiOut);
}

const OutputMidiOut* outputMidiOut() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return midiOutRecord().queue != nullptr && outputClient() != nullptr ? &midiOutRecord()
                                                                         : nullptr;
}

bool answers() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output != nullptr || probe != nullptr) {
        return true;
    }
    jack_client_t* client = openQuietly("justkeys-probe");
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

namespace {

// The MIDI ports of the server with `flags` that are not `client`'s own, by their full names.
std::vector<std::string> othersMidiPorts(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    if (client == nullptr) {
        return names;
    }
    // The colon makes the whole client name match: for a client "keys", "keys:in" is left out but
    // "keys-2:in" is listed.
    const std::string own = std::string(jack_get_client_name(client)) + ':';
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        if (!std::string_view(ports[i]).starts_with(own)) {
            names.emplace_back(ports[i]);
        }
    }
    jack_free(static_cast<void*>(ports));
    return names;
}

}  // namespace

std::vector<std::string> midiSources(jack_client_t* client) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return othersMidiPorts(client, JackPortIsOutput);
}

std::vector<std::string> midiDestinations(jack_client_t* client) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return othersMidiPorts(client, JackPortIsInput);
}

bool connectPorts(jack_client_t* client, const std::string& source, const std::string& target) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (client == nullptr) {
        return false;
    }
    const int result = jack_connect(client, source.c_str(), target.c_str());
    // EEXIST means the two ports are connected already, which is the state asked for.
    return result == 0 || result == EEXIST;
}

void disconnectPorts(jack_client_t* client, const std::string& source, const std::string& target) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (client != nullptr && !source.empty() && !target.empty()) {
        jack_disconnect(client, source.c_str(), target.c_str());
    }
}

void setMidiListener(const MidiListener* taker) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    listener.store(taker);
    // A call that loaded the old listener raised the flag first, so once it reads false the old
    // listener is out of use and may be freed.
    while (listening.load()) {
        std::this_thread::yield();  // one message at most
    }
}

void passMidiOn(const uint8_t* bytes, std::size_t size) noexcept {
    // Raised before the listener is loaded, both sequentially consistent: either this call sees
    // the new listener, or setMidiListener() sees the flag and waits. One bool covers one caller
    // at a time.
    listening.store(true);
    if (const MidiListener* const taker = listener.load()) {
        taker->take(taker->context, bytes, size);
    }
    listening.store(false);
}

}  // namespace platform::jackServer
