#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "audio/Generator.h"
#include "platform/MidiInput.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackTestServer.h"

// Start-up on JACK: the output's set-up connects to the server once, the MIDI input's port is
// the output client's own, and no client of ours is opened only to be closed again.
namespace {

class ClientWatch {
  public:
    ClientWatch() {
        client_ = jack_client_open("client-watch", JackNoStartServer, nullptr);
        if (client_ != nullptr) {
            jack_set_client_registration_callback(client_, registration, this);
            jack_activate(client_);
        }
    }
    ~ClientWatch() {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }
    bool open() const { return client_ != nullptr; }
    int opened() const { return opened_.load(); }
    int closed() const { return closed_.load(); }
    // Opens a client of the test's own and waits until its registration is told: the server
    // tells them in order, so every client ours opened or closed before it has been told too.
    bool caughtUp() {
        jack_client_t* marker = jack_client_open(kMarker, JackNoStartServer, nullptr);
        if (marker == nullptr) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!markerSeen_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        jack_client_close(marker);
        return markerSeen_.load();
    }

  private:
    static constexpr const char* kMarker = "start-up-marker";

    static void registration(const char* name, int registered, void* self) {
        auto& watch = *static_cast<ClientWatch*>(self);
        if (std::string_view(name).starts_with("justkeys")) {
            (registered != 0 ? watch.opened_ : watch.closed_).fetch_add(1);
        } else if (registered != 0 && std::string_view(name) == kMarker) {
            watch.markerSeen_.store(true);
        }
    }

    jack_client_t* client_ = nullptr;
    std::atomic<int> opened_{0};
    std::atomic<int> closed_{0};
    std::atomic<bool> markerSeen_{false};
};

TEST(StartUpClients, NoClientIsOpenedOnlyToBeClosed) {
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    ClientWatch watch;
    ASSERT_TRUE(watch.open());
    {
        Generator gen;
        gen.setup();
        platform::MidiInput midi;
        ASSERT_TRUE(midi.open([](platform::MidiNoteOn) {}));
        EXPECT_EQ(midi.apiName(), "JACK");
        ASSERT_TRUE(gen.startGen());
        // The server's registration callbacks come late, the later the busier the machine.
        ASSERT_TRUE(watch.caughtUp()) << "the server did not tell the test's own client";
        EXPECT_EQ(watch.opened(), 1);  // the output, which serves the MIDI input too
        EXPECT_EQ(watch.closed(), 0);
        EXPECT_TRUE(gen.stopGen());
    }
    unsetenv("JUSTKEYS_AUDIO");
}

}  // namespace
