#include "platform/JackServer.h"

#include "platform/Threads.h"

namespace platform::jackServer {
namespace {

jack_client_t* probe = nullptr;  // opened by rate(), not yet taken
bool outputHolds = false;        // the output holds a client
// Never destroyed: an output closed at exit may still set it after static destruction began.
std::string& outputMidi() {
    static auto* const name = new std::string();
    return *name;
}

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

void setOutputConnected(bool connected) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    outputHolds = connected;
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
    if (midiOut.client == nullptr) {
        midiOutRecord() = OutputMidiOut{};
        return;
    }
    midiOut.generation = ++midiOutGenerations;
    midiOutRecord() = std::move(midiOut);
}

const OutputMidiOut* outputMidiOut() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return midiOutRecord().client != nullptr ? &midiOutRecord() : nullptr;
}

bool answers() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (outputHolds || probe != nullptr) {
        return true;
    }
    jack_client_t* client = openQuietly("justkeys-probe");
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

}  // namespace platform::jackServer
