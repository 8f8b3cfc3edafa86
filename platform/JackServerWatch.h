#pragma once

#include <atomic>
#include <string>
#include <utility>

typedef struct _jack_client jack_client_t;

namespace platform {

// Hears when the JACK server it was opened on goes away: killed, or stopped and perhaps started
// again, which to the clients of the first is another server. A client of a server that went
// away must not be called into again (libjack crashes, on a port's unregistering among others),
// so the owners of such clients ask here before they close them. A client of its own, without
// ports, so that it hears the loss even when the owner's client is a library's.
// Main thread only, except gone().
class JackServerWatch {
  public:
    // `lostLine` is logged when the loss is heard.
    explicit JackServerWatch(std::string lostLine) : lostLine_(std::move(lostLine)) {}
    ~JackServerWatch();
    JackServerWatch(const JackServerWatch&) = delete;
    JackServerWatch& operator=(const JackServerWatch&) = delete;

    // Opens the watching client on the current server; false when none answers.
    bool open();
    // Any thread.
    bool gone() const { return gone_.load(std::memory_order_acquire); }

  private:
    static void onShutdown(void* self);

    const std::string lostLine_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> gone_{false};
};

}  // namespace platform
