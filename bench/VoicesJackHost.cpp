// Our voices as a JACK client of their own, to set their cost beside another synthesizer's on
// one server (bench/voices-beside-fluidsynth.sh): from SIGUSR1 on it holds `notes` notes of
// sixteen harmonics (64 by default), until SIGTERM or SIGINT.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/voices/VoiceEngine.h"

namespace {

using audio::voices::VoiceEngine;

// Written by the signal handlers and polled by main's loop; sig_atomic_t is a type that a handler
// may write.
volatile std::sig_atomic_t playing = 0;
volatile std::sig_atomic_t stopping = 0;

struct Host {
    jack_port_t* left = nullptr;
    jack_port_t* right = nullptr;
    VoiceEngine* engine = nullptr;
};

// JACK calls this on its own thread, once per cycle. A return other than 0 would take the client
// out of the graph.
int process(jack_nframes_t frames, void* arg) {
    auto* host = static_cast<Host*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(host->left, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(host->right, frames));
    // A port's buffer may still hold old samples, so it is silenced before the engine renders into
    // it.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    host->engine->render(left, right, frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace audio::voices;
    // Text that is not a number gives 0, and then no note is started.
    const int notes = argc > 1 ? std::atoi(argv[1]) : static_cast<int>(VoiceEngine::kPolyphony);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("justkeys-voices", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "no JACK server to play on (status 0x%x)\n", status);
        return 1;
    }
    auto engine = VoiceEngine::create();
    engine->prepare(jack_get_sample_rate(client));
    engine->setTimbre(Timbre::Harmonics16);
    KeyFrequencies frequencies{};
    for (std::size_t key = 0; key < frequencies.size(); ++key) {
        frequencies[key] = 55.0 * std::pow(2.0, static_cast<double>(key) / 12.0);
    }
    engine->publishKeys(frequencies);
    Host host{jack_port_register(client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0),
              jack_port_register(client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0),
              engine.get()};
    // Activation comes last: process may run as soon as it succeeds, and by then the ports and the
    // engine's rate, timbre and keys must be in place.
    if (host.left == nullptr || host.right == nullptr ||
        jack_set_process_callback(client, process, &host) != 0 || jack_activate(client) != 0) {
        std::fprintf(stderr, "the JACK client could not be set up\n");
        jack_client_close(client);
        return 1;
    }
    // Until here SIGUSR1 has its default action, which ends the process.
    std::signal(SIGUSR1, [](int) { playing = 1; });
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    bool started = false;
    NoteReport report;
    while (stopping == 0) {
        // The handler only sets a flag; the notes are pushed here, on main's thread, and just
        // once, however often SIGUSR1 comes.
        if (playing != 0 && !started) {
            for (int id = 0; id < notes; ++id) {
                engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(id % kKeyCount), 100, 0,
                              static_cast<uint32_t>(id)});
            }
            started = true;
        }
        while (engine->popReport(report)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Stops the calls to process before host and engine, which it reaches through bare pointers,
    // go out of scope.
    jack_deactivate(client);
    jack_client_close(client);
    return 0;
}
