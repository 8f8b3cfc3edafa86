#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/JackServer.h"

class RtMidiIn;

namespace platform {

class JackMidiPort;

// A note-on message as it came, whatever its channel; velocity 0 included (a note-off by
// convention, which the caller decides on).
struct MidiNoteOn {
    int note;
    int velocity;
};
// A note-off message (0x8n), whatever its channel and release velocity.
struct MidiNoteOff {
    int note;
};
// A control change message (0xBn) on any channel, which it names.
struct MidiControlChange {
    int controller;
    int value;
    int channel;  // 0 ... 15
};
// A pitch bend message (0xEn), whatever its channel: 0 ... 16383, 8192 the centre.
struct MidiPitchBend {
    int value;
};
// A program change message (0xCn), whatever its channel: 0 ... 127.
struct MidiProgramChange {
    int program;
};

// The instrument's MIDI input port "justkeys", which controllers and sequencers connect to: on
// JACK MIDI when a JACK server answers, otherwise on the ALSA sequencer. On JACK, while the
// audio output holds its client "justkeys", the port is that client's own MIDI port
// "justkeys:midi_in", read in the output's cycle (and handed on here while the output does not
// play); without such a client, a client of its own "justkeys-midi:justkeys". It can also
// connect itself to one existing source port. Main thread, every member (asserted in debug
// builds); the handler runs on JACK's process thread or RtMidi's thread.
class MidiInput {
  public:
    using NoteOnHandler = std::function<void(MidiNoteOn)>;
    // What the port hands on; a handler left empty drops its messages.
    struct Handlers {
        NoteOnHandler noteOn;
        std::function<void(MidiNoteOff)> noteOff;
        std::function<void(MidiControlChange)> controlChange;
        std::function<void(MidiPitchBend)> pitchBend;
        std::function<void(MidiProgramChange)> programChange;
    };

    MidiInput();
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The handler runs on RtMidi's thread (JACK's process thread under JACK) for each note-on:
    // it must return quickly and hand the note on. False, with one log line, on failure.
    bool open(NoteOnHandler handler);
    // The same, with note-offs and control changes handed on as well, on the same thread.
    bool open(Handlers handlers);
    // False also once the JACK server the port was on went away.
    bool isOpen() const;
    // Once the JACK server the port was on went away: opens the port again, with the handlers
    // of open() and the source it had, as soon as a JACK server answers (logged as open() logs);
    // never on the ALSA sequencer meanwhile. True when the port is open.
    bool reopenOnJack();
    // "JACK" or "ALSA" once open, "" before.
    const std::string& apiName() const { return apiName_; }

    // The existing ports that can play into ours, by the names connectTo() takes.
    std::vector<std::string> sourcePorts();
    // Connects one source port, replacing the one connected before. Under JACK connections that
    // others made stay; on the ALSA sequencer RtMidi re-creates the port.
    bool connectTo(const std::string& portName);
    void disconnect();
    // Once the audio output started: a port on a client of its own moves to the output's client
    // once the output holds one, and a port lost with the output's client comes back on its
    // new one, each with its source. True when it moved or came back.
    bool followOutput();
    const std::string& connectedPort() const { return connectedPort_; }

    // RtMidi tells no one when a source goes away, so the window asks from time to time: false,
    // with one log line, when the connected source port has gone; the input keeps playing. A
    // source lost with the JACK server is kept for the port's return.
    bool checkConnection();

  private:
    struct Callbacks;

    bool openJack();
    bool openAlsa();
    void rideOnOutput();
    jack_client_t* jackClient() const;
    std::string jackTarget() const;
    bool connectJack(std::string portName);  // by value: it may be connectedPort_ itself
    void deliver(const unsigned char* bytes, std::size_t size) const;
    bool reopenVirtualPort();
    void dropIfServerGone();
    bool failed(const std::string& what);

    const std::thread::id ownerThread_;
    Handlers handlers_;
    std::string apiName_;
    std::string connectedPort_;
    std::string connectedTarget_;  // under JACK: the port it plays into
    bool sourceOpen_ = false;
    bool lostOnJack_ = false;  // the port's JACK server went away
    bool onOutput_ = false;    // the port is the output client's own
    const jackServer::MidiListener listener_;
    std::string lastError_;
    // Last, so that their threads stop before the handler goes. One of them, once open.
    std::unique_ptr<JackMidiPort> jack_;
    std::unique_ptr<RtMidiIn> in_;  // on the ALSA sequencer
};

}  // namespace platform
