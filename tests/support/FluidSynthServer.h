#pragma once

#include <sys/types.h>
#include <string>

// Debian's fluidsynth as a separate process on this process's JACK server
// (JACK_DEFAULT_SERVER, as JackTestServer sets it), with the small General MIDI sound font
// TimGM6mb, reverb and chorus off: a real synthesizer that honours the MIDI Tuning Standard and
// pitch bend, for tests of the MIDI output. Its shell reads from a pipe we hold, which keeps it
// running; stop() closes the pipe and reaps it. Main thread only.
class FluidSynthServer {
  public:
    FluidSynthServer() = default;
    ~FluidSynthServer();
    FluidSynthServer(const FluidSynthServer&) = delete;
    FluidSynthServer& operator=(const FluidSynthServer&) = delete;

    // Starts it and waits until its audio and MIDI ports are on the server; false when they do
    // not come within timeoutMs.
    bool start(const std::string& clientName = "fluidsynth-test", int timeoutMs = 10000);
    void stop();

    // The JACK client with its two audio outputs (for JackRecorder::connectTo) and the full
    // name of its MIDI input port.
    const std::string& audioClient() const { return clientName_; }
    const std::string& midiInputPort() const { return midiPort_; }

  private:
    bool portsReady();

    std::string clientName_;
    std::string midiPort_;
    pid_t pid_ = -1;
    int shell_ = -1;  // the write end of fluidsynth's standard input
};

inline constexpr const char* kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
