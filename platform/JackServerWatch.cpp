#include "platform/JackServerWatch.h"

#include <jack/jack.h>

#include "platform/Log.h"

namespace platform {

JackServerWatch::~JackServerWatch() {
    // The client of a server that went away is let go as it is: libjack keeps it in its own
    // table, and closing it would call into the server.
    if (client_ != nullptr && !gone()) {
        jack_client_close(client_);
    }
}

bool JackServerWatch::open() {
    if (client_ != nullptr) {
        return true;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open("justkeys-watch", JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    jack_on_shutdown(client, &JackServerWatch::onShutdown, this);
    client_ = client;
    return true;
}

// On libjack's notification thread.
void JackServerWatch::onShutdown(void* self) {
    auto& watch = *static_cast<JackServerWatch*>(self);
    watch.gone_.store(true, std::memory_order_release);
    logLine(watch.lostLine_);
}

}  // namespace platform
