#include "platform/MidiInput.h"

#include <RtMidi.h>

#include <algorithm>
#include <optional>

#include "platform/JackMidiPort.h"
#include "platform/JackServer.h"
#include "platform/Log.h"
#include "platform/QuietRtMidi.h"
#include "platform/Threads.h"

namespace platform {
namespace {

constexpr const char* kClientName = "justkeys";
// On JACK the audio output is the client "justkeys"; a second client of that name would be
// renamed by the server and take the name from the output.
constexpr const char* kJackClientName = "justkeys-midi";
constexpr const char* kPortName = "justkeys";

// The client of a server that went away is let go without a call into it: libjack crashes on
// closing it. Kept here, so that the leak checker sees it is meant; it holds a connection to no
// one. Main thread.
void abandon(std::unique_ptr<JackMidiPort> port) {
    static auto* const abandoned = new std::vector<std::unique_ptr<JackMidiPort>>();
    abandoned->push_back(std::move(port));
}

// A three-byte channel message of the given kind (high nibble), with its two data bytes.
bool isChannelMessage(const unsigned char* message, std::size_t size, unsigned char kind) {
    return size == 3 && (message[0] & 0xF0) == kind && message[1] <= 0x7F && message[2] <= 0x7F;
}

// On the port's thread.
void handOn(const MidiInput::Handlers& handlers, const unsigned char* message, std::size_t size) {
    if (isChannelMessage(message, size, 0x90)) {
        if (handlers.noteOn) {
            handlers.noteOn(MidiNoteOn{message[1], message[2]});
        }
    } else if (isChannelMessage(message, size, 0x80)) {
        if (handlers.noteOff) {
            handlers.noteOff(MidiNoteOff{message[1]});
        }
    } else if (isChannelMessage(message, size, 0xB0)) {
        if (handlers.controlChange) {
            handlers.controlChange(MidiControlChange{message[1], message[2], message[0] & 0x0F});
        }
    } else if (isChannelMessage(message, size, 0xE0)) {
        if (handlers.pitchBend) {
            handlers.pitchBend(MidiPitchBend{message[2] << 7 | message[1]});
        }
    } else if (size == 2 && (message[0] & 0xF0) == 0xC0 && message[1] <= 0x7F) {
        if (handlers.programChange) {
            handlers.programChange(MidiProgramChange{message[1]});
        }
    }
}

}  // namespace

struct MidiInput::Callbacks {
    // On RtMidi's thread.
    static void onMessage(double, std::vector<unsigned char>* message, void* self) {
        if (message != nullptr) {
            static_cast<MidiInput*>(self)->deliver(message->data(), message->size());
        }
    }

    // RtMidi reports here instead of throwing once this is set. Errors of our own calls are
    // kept for the call to report; those of RtMidi's own thread are logged at once.
    static void onError(RtMidiError::Type, const std::string& text, void* self) {
        auto& input = *static_cast<MidiInput*>(self);
        if (std::this_thread::get_id() == input.ownerThread_) {
            input.lastError_ = text;
        } else {
            logLine("MIDI input: " + text);
        }
    }

    // On the audio output's process thread, while the output does not play.
    static void onOutputMessage(void* self, const uint8_t* bytes, std::size_t size) {
        static_cast<MidiInput*>(self)->deliver(bytes, size);
    }
};

MidiInput::MidiInput()
    : ownerThread_(std::this_thread::get_id()), listener_{&Callbacks::onOutputMessage, this} {}

MidiInput::~MidiInput() {
    dropIfServerGone();
    if (onOutput_) {
        jackServer::setMidiListener(nullptr);
    }
}

bool MidiInput::isOpen() const {
    return in_ != nullptr || (jack_ != nullptr && !jack_->gone()) ||
           (onOutput_ && jackServer::outputClient() != nullptr);
}

bool MidiInput::open(NoteOnHandler handler) {
    return open(Handlers{std::move(handler), {}, {}, {}, {}});
}

bool MidiInput::open(Handlers handlers) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    dropIfServerGone();
    if (in_ || jack_ || onOutput_) {
        return true;
    }
    handlers_ = std::move(handlers);
    lastError_.clear();
    if (!(jackServer::answers() ? openJack() : openAlsa())) {
        return failed(std::string("MIDI input port ") + kPortName + " could not be opened");
    }
    logFormat("MIDI input port %s opened on %s", kPortName, apiName_.c_str());
    return true;
}

bool MidiInput::openJack() {
    if (jackServer::outputClient() != nullptr && !jackServer::outputMidiPort().empty()) {
        rideOnOutput();
        return true;
    }
    if (jackServer::outputClientLost()) {
        // The output's next start makes its new client, which the port then rides on.
        lastError_ = "the JACK server went away";
        return false;
    }
    auto port = std::make_unique<JackMidiPort>();
    if (!port->open(
            kJackClientName, kPortName,
            [this](const uint8_t* bytes, std::size_t size) { deliver(bytes, size); }, lastError_)) {
        return false;
    }
    jack_ = std::move(port);
    apiName_ = "JACK";
    return true;
}

// The port is the output client's own from now on: no client of ours is opened for it.
void MidiInput::rideOnOutput() {
    onOutput_ = true;
    apiName_ = "JACK";
    jackServer::setMidiListener(&listener_);
}

jack_client_t* MidiInput::jackClient() const {
    if (onOutput_) {
        return jackServer::outputClient();
    }
    return jack_ && !jack_->gone() ? jack_->client() : nullptr;
}

// The full name of the port sources play into under JACK.
std::string MidiInput::jackTarget() const {
    if (onOutput_) {
        return jackServer::outputMidiPort();
    }
    return jack_ ? jack_->portName() : std::string();
}

bool MidiInput::openAlsa() {
    try {
        auto in = makeQuietRtMidi<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
        in->setErrorCallback(&Callbacks::onError, this);
        in->setCallback(&Callbacks::onMessage, this);
        in->openVirtualPort(kPortName);
        if (!lastError_.empty()) {
            return false;
        }
        in_ = std::move(in);
    } catch (const RtMidiError& error) {
        lastError_ = error.getMessage();
        return false;
    }
    apiName_ = "ALSA";
    return true;
}

// JACK's process thread or RtMidi's thread.
void MidiInput::deliver(const unsigned char* bytes, std::size_t size) const {
    handOn(handlers_, bytes, size);
}

bool MidiInput::reopenOnJack() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    dropIfServerGone();
    if (isOpen()) {
        return true;
    }
    if (!lostOnJack_ || !jackServer::answers()) {
        return false;
    }
    lastError_.clear();
    if (!openJack()) {
        return false;  // tried again at the next call; the first open() logged how it failed
    }
    lostOnJack_ = false;
    logFormat("MIDI input port %s opened on %s", kPortName, apiName_.c_str());
    if (!connectedPort_.empty()) {
        connectJack(connectedPort_);  // logs when the source is not back
    }
    return true;
}

std::vector<std::string> MidiInput::sourcePorts() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    dropIfServerGone();
    if (jack_ || onOutput_) {
        return jackServer::midiSources(jackClient());
    }
    std::vector<std::string> names;
    if (!in_) {
        return names;
    }
    const unsigned int count = in_->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        names.push_back(in_->getPortName(i));
    }
    lastError_.clear();  // a port that went away between the two calls is simply not listed
    std::erase(names, std::string());
    return names;
}

bool MidiInput::connectTo(const std::string& portName) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    dropIfServerGone();
    if (jack_ || onOutput_) {
        return connectJack(portName);
    }
    if (!in_) {
        logLine("MIDI input is not open");
        return false;
    }
    // RtMidi opens by index; look the name up right before, as ports come and go.
    const unsigned int count = in_->getPortCount();
    unsigned int index = 0;
    while (index < count && in_->getPortName(index) != portName) {
        ++index;
    }
    lastError_.clear();
    if (portName.empty() || index == count) {
        logLine("MIDI port " + portName + " not found");
        return false;
    }
    if (sourceOpen_) {
        in_->closePort();
        sourceOpen_ = false;
    }
    connectedPort_.clear();
    in_->openPort(index, kPortName);
    if (!lastError_.empty()) {
        failed("MIDI input could not connect to " + portName);
        reopenVirtualPort();
        return false;
    }
    sourceOpen_ = true;
    connectedPort_ = portName;
    logLine("MIDI input connected to " + portName);
    return true;
}

void MidiInput::disconnect() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    dropIfServerGone();
    if (jack_ || onOutput_) {
        jackServer::disconnectPorts(jackClient(), connectedPort_, connectedTarget_);
        connectedPort_.clear();
        connectedTarget_.clear();
        return;
    }
    connectedPort_.clear();
    if (!in_ || !sourceOpen_) {
        return;
    }
    in_->closePort();
    sourceOpen_ = false;
    reopenVirtualPort();
}

bool MidiInput::checkConnection() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (connectedPort_.empty()) {
        return true;
    }
    const auto ports = sourcePorts();
    // A source lost with the JACK server is connected again as the port comes back.
    if (lostOnJack_ || std::find(ports.begin(), ports.end(), connectedPort_) != ports.end()) {
        return true;
    }
    logLine("MIDI port " + connectedPort_ + " disappeared");
    // The subscription went with the port; RtMidi's own state is set right by the next
    // connectTo() or disconnect(), and our port keeps playing meanwhile.
    connectedPort_.clear();
    connectedTarget_.clear();
    return false;
}

bool MidiInput::followOutput() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (jack_ && jack_->gone()) {
        return false;  // left for the calls that let it go and tell it
    }
    dropIfServerGone();
    if (lostOnJack_) {
        return reopenOnJack();
    }
    if (!jack_ || jackServer::outputClient() == nullptr || jackServer::outputMidiPort().empty()) {
        return false;
    }
    // Our own client goes, and the connections made to its port with it.
    jack_.reset();
    connectedTarget_.clear();
    rideOnOutput();
    logFormat("MIDI input port %s is now %s", kPortName, jackServer::outputMidiPort().c_str());
    if (!connectedPort_.empty()) {
        connectJack(connectedPort_);  // logs when the source is not there
    }
    return true;
}

bool MidiInput::connectJack(std::string portName) {
    jack_client_t* const client = jackClient();
    const auto ports = jackServer::midiSources(client);
    if (portName.empty() || std::find(ports.begin(), ports.end(), portName) == ports.end()) {
        logLine("MIDI port " + portName + " not found");
        return false;
    }
    const std::string target = jackTarget();
    jackServer::disconnectPorts(client, connectedPort_, connectedTarget_);
    connectedPort_.clear();
    connectedTarget_.clear();
    if (!jackServer::connectPorts(client, portName, target)) {
        lastError_ = "JACK refused the connection";
        return failed("MIDI input could not connect to " + portName);
    }
    connectedPort_ = portName;
    connectedTarget_ = target;
    logLine("MIDI input connected to " + portName);
    return true;
}

void MidiInput::dropIfServerGone() {
    if (onOutput_ && jackServer::outputClient() == nullptr) {
        // The output's client went with its server, or the output gave it up.
        if (jackServer::outputClientLost()) {
            logLine("MIDI input: the JACK server went away");
        }
        jackServer::setMidiListener(nullptr);
        onOutput_ = false;
    } else if (jack_ && jack_->gone()) {
        logLine("MIDI input: the JACK server went away");  // its shutdown callback may not log
        abandon(std::move(jack_));
    } else {
        return;
    }
    lostOnJack_ = true;
    sourceOpen_ = false;
    apiName_.clear();
    // connectedPort_ stays, so that the port connects it again as it comes back.
    logFormat("MIDI input port %s closed", kPortName);
}

bool MidiInput::reopenVirtualPort() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    lastError_.clear();
    in_->openVirtualPort(kPortName);
    if (!lastError_.empty()) {
        return failed(std::string("MIDI input port ") + kPortName + " could not be opened");
    }
    return true;
}

bool MidiInput::failed(const std::string& what) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    logLine(what + ": " + lastError_);
    lastError_.clear();
    return false;
}

}  // namespace platform
