/*
 * Keeps one MIDI output port going over two routes: the audio output's own JACK port, written
 * through a queue, or a port of RtMidi's on JACK or ALSA. A non-zero outputGeneration_ marks the
 * first route and out_ the second; taking the first drops the second. Sending and connecting ask
 * outputPort() first and turn to RtMidi when it gives null. followOutput() has to be called again
 * and again, as it alone moves an open port between the routes and restores the destination.
 * RtMidi's errors travel through lastError_, cleared before a call and read right after it.
 */
#include "platform/MidiOutput.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <algorithm>
#include <thread>

#include "platform/JackServer.h"
#include "platform/Log.h"
#include "platform/QuietRtMidi.h"
#include "platform/Threads.h"

namespace platform {
namespace {

constexpr const char* kClientName = "justkeys";
// When the audio output is not on JACK: beside the MIDI input's own client "justkeys-midi".
constexpr const char* kJackClientName = "justkeys-midi-out";
constexpr const char* kPortName = "justkeys";

}  // namespace

// Nested in the class so that a plain function, which RtMidi can call, reaches the private
// members.
struct MidiOutput::Callbacks {
    // RtMidi reports here instead of throwing once this is set. Errors of our own calls are
    // kept for the call to report; any from another thread are logged at once.
    static void onError(RtMidiError::Type, const std::string& text, void* self) {
        auto& output = *static_cast<MidiOutput*>(self);
        // ownerThread_ is const, so any thread may read it. lastError_ has no lock, which is why
        // only the owner's thread writes it.
        if (std::this_thread::get_id() == output.ownerThread_) {
            output.lastError_ = text;
        } else {
            logLine("MIDI output: " + text);
        }
    }
};

// The constructing thread becomes the owner, so the object has to be made on the thread that later
// calls it.
MidiOutput::MidiOutput() : ownerThread_(std::this_thread::get_id()) {}

// The connection we made goes with us, as it does with RtMidi's client; others' stay.
MidiOutput::~MidiOutput() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    // With the server gone or another client in place outputPort() is null, and there is no
    // connection of ours left to undo.
    if (const auto* midiOut = outputPort(); midiOut != nullptr && !connectedPort_.empty()) {
        jackServer::disconnectPorts(jackServer::outputClient(), midiOut->port, connectedPort_);
    }
}

bool MidiOutput::isOpen() const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return out_ != nullptr || outputPort() != nullptr;
}

std::string MidiOutput::portName() const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort()) {
        return midiOut->port;
    }
    if (!out_) {
        return "";
    }
    return apiName_ == "JACK" ? std::string(kJackClientName) + ":" + kPortName : kPortName;
}

bool MidiOutput::open() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    // A generation still held counts as open here, even when its server has gone: followOutput()
    // has to clear it first.
    if (out_ || outputGeneration_ != 0) {
        return true;
    }
    if (const auto* midiOut = jackServer::outputMidiOut()) {
        takeOutputPort(*midiOut);
        return true;
    }
    return openRtMidi();
}

bool MidiOutput::openRtMidi() {
    // Asked once and kept, so that the API opened, the client name and apiName_ agree even if a
    // server comes or goes meanwhile.
    const bool jack = jackServer::answers();
    lastError_.clear();
    try {
        auto out = jack ? makeQuietRtMidi<RtMidiOut>(RtMidi::UNIX_JACK, kJackClientName)
                        : makeQuietRtMidi<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        out->setErrorCallback(&Callbacks::onError, this);
        out->openVirtualPort(kPortName);
        // openVirtualPort() returns nothing; with the callback set, a failure shows only as text
        // in lastError_.
        if (!lastError_.empty()) {
            return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
        }
        // Stored only after the port opened: on the failure paths the local object is destroyed
        // and out_ stays null.
        out_ = std::move(out);
    } catch (const RtMidiError& error) {
        // Errors raised while RtMidiOut is constructed land here, as the callback is not set until
        // afterwards.
        lastError_ = error.getMessage();
        return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
    }
    apiName_ = jack ? "JACK" : "ALSA";
    logFormat("MIDI output port %s opened on %s", kPortName, apiName_.c_str());
    return true;
}

// Switches to the output's port and closes RtMidi's, so that the instrument never shows two.
// connectedPort_ is left alone: followOutput() needs it to connect the destination again.
void MidiOutput::takeOutputPort(const jackServer::OutputMidiOut& midiOut) {
    out_.reset();
    destinationOpen_ = false;
    outputGeneration_ = midiOut.generation;
    lostOnJack_ = false;
    apiName_ = "JACK";
    logFormat("MIDI output port %s opened on %s", kPortName, apiName_.c_str());
}

// The output's port in use, while its server runs.
const jackServer::OutputMidiOut* MidiOutput::outputPort() const {
    const jackServer::OutputMidiOut* const midiOut = jackServer::outputMidiOut();
    // The generation tells one client's port from the next one's. With 3 held and a client of
    // generation 4 running, this gives null until followOutput() takes the new port.
    if (outputGeneration_ == 0 || midiOut == nullptr || midiOut->generation != outputGeneration_) {
        return nullptr;
    }
    return midiOut;
}

// Compares the generation held with the client running now. If 3 is held and 4 runs, the old port
// is let go, toRtMidi stays false because a port exists, and the last branch takes 4. If none
// runs, the port either waits closed or moves to RtMidi. The first return is the usual one:
// nothing changed.
bool MidiOutput::followOutput() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    const jackServer::OutputMidiOut* const midiOut = jackServer::outputMidiOut();
    const bool live = midiOut != nullptr;
    bool toRtMidi = false;
    if (outputGeneration_ != 0) {
        if (live && midiOut->generation == outputGeneration_) {
            return false;
        }
        outputGeneration_ = 0;
        apiName_.clear();
        logFormat("MIDI output port %s closed", kPortName);
        // Remembers that a port was open, as both out_ and outputGeneration_ are now empty.
        // Without it the next client's port would not be taken below.
        lostOnJack_ = true;
        // Gone with its server: wait for the output's next client, never on RtMidi meanwhile.
        // Let go with the server running and no client after it: the output left JACK.
        toRtMidi = midiOut == nullptr && !jackServer::outputClientLost() && jackServer::answers();
        // The port closed, which is a change to report. connectedPort_ keeps its name for the
        // client that comes next.
        if (!live && !toRtMidi) {
            return true;
        }
    }
    if (toRtMidi) {
        if (!openRtMidi()) {
            return true;  // the port stays closed; the output's next client takes it again
        }
        // A port that was never opened has neither out_ nor lostOnJack_, so a running client alone
        // does not open it.
        lostOnJack_ = false;
    } else if (live && (out_ || lostOnJack_)) {
        takeOutputPort(*midiOut);
    } else {
        return false;
    }
    if (!connectedPort_.empty()) {
        // Moved to a local because connectTo() takes a reference and clears connectedPort_ before
        // it has finished with the name. If the destination is not back, connectedPort_ stays
        // empty.
        std::string port = std::move(connectedPort_);
        connectedPort_.clear();
        connectTo(port);  // logs when it is not back
    }
    return true;
}

bool MidiOutput::connectOnOutput(const jackServer::OutputMidiOut& midiOut,
                                 const std::string& portName) {
    jack_client_t* const client = jackServer::outputClient();
    const auto ports = jackServer::midiDestinations(client);
    if (portName.empty() || std::find(ports.begin(), ports.end(), portName) == ports.end()) {
        logLine("MIDI port " + portName + " not found");
        return false;
    }
    // Only the connection made here before is undone. Asking for the same port again leaves it in
    // place, so there is no gap in what it hears.
    if (connectedPort_ != portName) {
        jackServer::disconnectPorts(client, midiOut.port, connectedPort_);
    }
    // Cleared before the attempt, so that a refusal leaves no destination recorded.
    connectedPort_.clear();
    if (!jackServer::connectPorts(client, midiOut.port, portName)) {
        lastError_ = "JACK refused the connection";
        return failed("MIDI output could not connect to " + portName);
    }
    // Makes the queue hold its messages until a cycle sees the port connected, or has waited its
    // limit of cycles. Otherwise messages sent right after this could be written before the
    // connection takes effect and be lost.
    midiOut.queue->awaitConnection();
    connectedPort_ = portName;
    logLine("MIDI output connected to " + portName);
    return true;
}

bool MidiOutput::sendControl(std::span<const uint8_t> message) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort()) {
        return sendOnOutput(*midiOut, message, true);
    }
    return true;
}

bool MidiOutput::sendOnOutput(const jackServer::OutputMidiOut& midiOut,
                              std::span<const uint8_t> message, bool control) {
    const OutgoingMidi::Sent sent =
        control ? midiOut.queue->pushControl(message) : midiOut.queue->push(message);
    switch (sent) {
        case OutgoingMidi::Sent::Queued:
            // Closes a run of refusals. After five in a row the first was logged as it happened,
            // refused_ is 5, and the next message queued logs that count and resets it.
            if (refused_ != 0) {
                logFormat("MIDI output: %llu messages were dropped while the queue was full",
                          static_cast<unsigned long long>(refused_));
                refused_ = 0;
            }
            return true;
        case OutgoingMidi::Sent::TooLong:
            logFormat("MIDI output: a message of %zu bytes is longer than the %zu the port takes",
                      message.size(), kLongestMessage);
            return false;
        case OutgoingMidi::Sent::Full:
            // One line for a run of them: a flood would log as many as it sends.
            if (refused_++ == 0) {
                logLine("MIDI output: the JACK output's queue is full; messages are dropped");
            }
            return false;
    }
    return false;
}

std::vector<std::string> MidiOutput::destinationPorts() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (outputPort() != nullptr) {
        return jackServer::midiDestinations(jackServer::outputClient());
    }
    std::vector<std::string> names;
    if (!out_) {
        return names;
    }
    const unsigned int count = out_->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        names.push_back(out_->getPortName(i));
    }
    lastError_.clear();  // a port that went away between the two calls is simply not listed
    // RtMidi gives an empty name for an index that no longer exists.
    std::erase(names, std::string());
    return names;
}

bool MidiOutput::connectTo(const std::string& portName) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort()) {
        return connectOnOutput(*midiOut, portName);
    }
    if (!out_) {
        logLine("MIDI output is not open");
        return false;
    }
    // RtMidi opens by index; look the name up right before, as ports come and go.
    const unsigned int count = out_->getPortCount();
    unsigned int index = 0;
    // Ends with index equal to count when no port has the name.
    while (index < count && out_->getPortName(index) != portName) {
        ++index;
    }
    // Drops errors from the lookup, so that the check after openPort() sees only its own.
    lastError_.clear();
    // The empty name is refused by itself, as a port that vanished during the lookup also reads as
    // empty and would match it.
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
        // Logged before the virtual port is reopened, since that clears lastError_. Reopening lets
        // other clients connect to the instrument again.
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
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort(); midiOut != nullptr && !connectedPort_.empty()) {
        jackServer::disconnectPorts(jackServer::outputClient(), midiOut->port, connectedPort_);
    }
    connectedPort_.clear();
    // Without a destination RtMidi's port is still the virtual one; closing it would cut the
    // connections others made.
    if (!out_ || !destinationOpen_) {
        return;
    }
    out_->closePort();
    destinationOpen_ = false;
    reopenVirtualPort();
}

bool MidiOutput::send(std::span<const uint8_t> message) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort()) {
        return sendOnOutput(*midiOut, message);
    }
    // Reached with a generation held only when outputPort() gave null. No line is logged, as each
    // note played would add one.
    if (outputGeneration_ != 0 || lostOnJack_) {
        return false;  // the port went away with its server: followOutput() tells
    }
    if (!out_) {
        logLine("MIDI output is not open");
        return false;
    }
    if (message.empty()) {
        return true;
    }
    // sendMessage() returns nothing, so an older error left here would be taken for its failure.
    lastError_.clear();
    out_->sendMessage(message.data(), message.size());
    if (!lastError_.empty()) {
        return failed("MIDI output could not send a message");
    }
    return true;
}

bool MidiOutput::hasRoom() const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (const auto* midiOut = outputPort()) {
        return !midiOut->queue->full();
    }
    // RtMidi's port has no queue here, so being open is enough.
    return out_ != nullptr && outputGeneration_ == 0 && !lostOnJack_;
}

bool MidiOutput::deliver(std::chrono::milliseconds limit) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    const auto* midiOut = outputPort();
    if (midiOut == nullptr) {
        return true;
    }
    // The mark is fixed at the start. With 10 queued and 8 delivered it waits for two more, and
    // messages queued later do not prolong it. A cycle publishes what earlier cycles took, so a
    // message counts as delivered one cycle after it was written.
    const uint64_t sent = midiOut->queue->queued();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Two cycles as a rule: a few milliseconds, polled, as nothing tells the main thread.
    while (midiOut->queue->delivered() < sent) {
        // The port is looked up again on every turn, because a server that goes away would never
        // raise the count.
        if (std::chrono::steady_clock::now() >= deadline || outputPort() == nullptr) {
            logFormat("MIDI output: messages were still waiting after %lld ms",
                      static_cast<long long>(limit.count()));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Needs out_ set and its port closed, which both callers see to.
bool MidiOutput::reopenVirtualPort() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    lastError_.clear();
    out_->openVirtualPort(kPortName);
    if (!lastError_.empty()) {
        return failed(std::string("MIDI output port ") + kPortName + " could not be opened");
    }
    return true;
}

// Uses up lastError_ and returns false, so that a caller can log and fail in one statement.
bool MidiOutput::failed(const std::string& what) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    logLine(what + ": " + lastError_);
    lastError_.clear();
    return false;
}

}  // namespace platform
