#pragma once

namespace platform {

// True when a JACK server answers, without starting one and without libjack's two lines of
// complaint for every failed connection (a missing server is no error here). Main thread.
bool jackServerAnswers();

}  // namespace platform
