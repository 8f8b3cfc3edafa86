#pragma once

#include "audio/Pump.h"

// Closes the output's client before the test's server ends, as a quit does. A client left to a
// server that went away is closed by libjack itself at the next client's open in the process,
// which a busy machine can deadlock for good: every later server of the process would wait on
// it. Declared right after the server, so that it goes just before it. Main thread.
struct OutputClosedFirst {
    OutputClosedFirst() = default;
    OutputClosedFirst(const OutputClosedFirst&) = delete;
    OutputClosedFirst& operator=(const OutputClosedFirst&) = delete;
    ~OutputClosedFirst() { audio::defOUInst.reset(); }
};
