#include "platform/MidiOutput.h"

#include <RtMidi.h>

#include <algorithm>

#include "platform/JackServer.h"
#include "platform/Log.h"

namespace platform {
namespace {

constexpr const char* kClientName = "justkeys";
// Beside the audio output's client "justkeys" and the MIDI input's "justkeys-midi".
constexpr const char* kJackClientName = "justkeys-midi-out";
constexpr const char* kPortName = "justkeys";

}  // namespace

struct MidiOutput::Callbacks {
    // RtMidi reports here instead of throwing once this is set. Errors of our own calls are
    // kept for the call to report; any from another thread are logged at once.
    static void onError(RtMidiError::Type, const std::string& text, void* self) {
        auto& output = *static_cast<MidiOutput*>(self);
        if (std::this_thread::get_id() == output.ownerThread_) {
            output.lastError_ = text;
        } else {
            logLine("MIDI output: " + text);
        }
    }
};

MidiOutput::MidiOutput() : ownerThread_(std::this_thread::get_id()) {}

MidiOutput::~MidiOutput() = default;

bool MidiOutput::open() {
    if (out_) {
        return true;
    }
    const bool jack = jackServer::answers();
    lastError_.clear();
    try {
        auto out = jack ? std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, kJackClientName)
                        : std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        out->setErrorCallback(&Callbacks::onError, this);
        out->openVirtualPort(kPortName);
        if (!lastError_.empty()) {
            return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
        }
        out_ = std::move(out);
    } catch (const RtMidiError& error) {
        lastError_ = error.getMessage();
        return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
    }
    apiName_ = jack ? "JACK" : "ALSA";
    logFormat("MIDI output port %s opened on %s", kPortName, apiName_.c_str());
    return true;
}

std::vector<std::string> MidiOutput::destinationPorts() {
    std::vector<std::string> names;
    if (!out_) {
        return names;
    }
    const unsigned int count = out_->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        names.push_back(out_->getPortName(i));
    }
    lastError_.clear();  // a port that went away between the two calls is simply not listed
    std::erase(names, std::string());
    return names;
}

bool MidiOutput::connectTo(const std::string& portName) {
    if (!out_) {
        logLine("MIDI output is not open");
        return false;
    }
    // RtMidi opens by index; look the name up right before, as ports come and go.
    const unsigned int count = out_->getPortCount();
    unsigned int index = 0;
    while (index < count && out_->getPortName(index) != portName) {
        ++index;
    }
    lastError_.clear();
    if (portName.empty() || index == count) {
        logLine("MIDI port " + portName + " not found");
        return false;
    }
    // Closing the virtual port or an earlier destination first: RtMidi holds one port.
    out_->closePort();
    destinationOpen_ = false;
    connectedPort_.clear();
    out_->openPort(index, kPortName);
    if (!lastError_.empty()) {
        failed("MIDI output could not connect to " + portName);
        reopenVirtualPort();
        return false;
    }
    destinationOpen_ = true;
    connectedPort_ = portName;
    logLine("MIDI output connected to " + portName);
    return true;
}

void MidiOutput::disconnect() {
    connectedPort_.clear();
    if (!out_ || !destinationOpen_) {
        return;
    }
    out_->closePort();
    destinationOpen_ = false;
    reopenVirtualPort();
}

bool MidiOutput::send(std::span<const uint8_t> message) {
    if (!out_) {
        logLine("MIDI output is not open");
        return false;
    }
    if (message.empty()) {
        return true;
    }
    lastError_.clear();
    out_->sendMessage(message.data(), message.size());
    if (!lastError_.empty()) {
        return failed("MIDI output could not send a message");
    }
    return true;
}

bool MidiOutput::reopenVirtualPort() {
    lastError_.clear();
    out_->openVirtualPort(kPortName);
    if (!lastError_.empty()) {
        return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
    }
    return true;
}

bool MidiOutput::failed(const std::string& what) {
    logLine(what + ": " + lastError_);
    lastError_.clear();
    return false;
}

}  // namespace platform
