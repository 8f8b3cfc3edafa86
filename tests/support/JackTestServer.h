#pragma once

#include <sys/types.h>
#include <string>

// A private JACK server on the dummy driver for one test: it never meets a server of the user.
// start() points this process's JACK clients at it (JACK_DEFAULT_SERVER); stop() ends it.
// Main thread only.
class JackTestServer {
  public:
    JackTestServer();
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // Spawns jackd and waits until a client can connect; false when it cannot be had.
    bool start(int sampleRate, int periodFrames);
    // Ends the server and reaps it; the name stays, so a later start() brings it back.
    void stop();
    // SIGSTOP and SIGCONT to the server: a suspended server answers no client until resumed.
    void suspend();
    void resume();

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

  private:
    bool launch(const std::string& name, int sampleRate, int periodFrames);

    std::string name_;  // empty until the first start
    pid_t pid_ = -1;
};
