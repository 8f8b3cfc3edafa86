#pragma once

// The tone generator: renders notes into the sample ring on the main thread and drives the
// audio output that plays the ring. One instance lives for the whole process.
class Generator {
  public:
    Generator() = default;
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    void resetLoopQueue();
    void setup();
    void render(double freq);
    bool startGen();
    bool stopGen();
    // The next start finds and opens the output anew, as setup does: its back end or device was
    // changed. Main thread, as every member.
    void reopenOnNextStart();
};
