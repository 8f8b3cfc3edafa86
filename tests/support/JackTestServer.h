#pragma once

#include <sys/types.h>
#include <string>

// A private JACK server on the dummy driver for one test: it never meets a server of the user,
// nor one of another test process, since its name holds this process's id. start() points this
// process's JACK clients at it (JACK_DEFAULT_SERVER); stop() ends it. Main thread only.
class JackTestServer {
  public:
    JackTestServer();
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // Spawns jackd and waits until a client can connect; false when it cannot be had, and then
    // failure() says why.
    bool start(int sampleRate, int periodFrames);
    // Ends the server and reaps it; the name stays, so a later start() brings it back.
    void stop();
    // SIGSTOP and SIGCONT to the server: a suspended server answers no client until resumed.
    void suspend();
    void resume();

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }
    // Why the last start() failed, with what jackd printed; empty after a start that worked.
    const std::string& failure() const { return failure_; }

  private:
    bool launch(int sampleRate, int periodFrames);
    bool waitUntilAnswering();
    void fail(const std::string& why);

    std::string name_;
    std::string failure_;
    pid_t pid_ = -1;
    int output_ = -1;  // what jackd prints, in memory, read when it fails
};
