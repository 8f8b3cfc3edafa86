/*
 * Forks a fluidsynth child and polls JACK until the child's ports show up or time runs out.
 * start() keeps the child's pid and the write end of its standard input, and stop() uses up both,
 * setting each to -1 so that a second call does nothing. start() calls stop() first and also on
 * its timeout and early-exit paths, so one object holds one child at a time.
 */
#include "tests/support/FluidSynthServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

bool exited(pid_t pid) {
    int status = 0;
    // Returns 0 while the child runs. A match has also reaped it, so the pid must not be waited
    // for or signalled afterwards.
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

FluidSynthServer::~FluidSynthServer() {
    stop();
}

bool FluidSynthServer::start(const std::string& clientName, int timeoutMs) {
    stop();
    clientName_ = clientName;
    std::vector<std::string> args = {"fluidsynth", "-a", "jack", "-m", "jack", "-q", "-R", "0",
                                     "-C", "0", "-g", "0.5", "-o", "audio.jack.id=" + clientName,
                                     // One client for both, as FluidSynth makes one anyway.
                                     "-o", "midi.jack.id=" + clientName, "-o",
                                     "audio.jack.autoconnect=0", kTestSoundFont};
    // These pointers lead into the strings of args, which must stay unchanged until exec.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps the child from inheriting the write end, which would hold its own input
    // open after stop(). The copy dup2 makes does not carry the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(pipeEnds[0], STDIN_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp("fluidsynth", argv.data());
        // Reached only when exec fails. The polling loop then sees the exit.
        _exit(127);
    }
    close(pipeEnds[0]);
    shell_ = pipeEnds[1];
    pid_ = pid;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (exited(pid_)) {
            // Already reaped, so stop() must only close the pipe.
            pid_ = -1;
            stop();
            return false;
        }
        if (portsReady()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

bool FluidSynthServer::portsReady() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("fluidsynth-test-probe", JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    // JACK reads this as a regular expression: "^fluidsynth-test:" matches that client's ports but
    // not those of "fluidsynth-test-2".
    const std::string audio = "^" + clientName_ + ":";
    const std::string& midi = audio;
    const char** audioPorts =
        jack_get_ports(client, audio.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const char** midiPorts =
        jack_get_ports(client, midi.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    const bool ready = audioPorts != nullptr && audioPorts[0] != nullptr &&
                       audioPorts[1] != nullptr && midiPorts != nullptr && midiPorts[0] != nullptr;
    if (ready) {
        midiPort_ = midiPorts[0];
    }
    jack_free(static_cast<void*>(audioPorts));
    jack_free(static_cast<void*>(midiPorts));
    jack_client_close(client);
    return ready;
}

void FluidSynthServer::stop() {
    if (shell_ >= 0) {
        close(shell_);  // the end of its input ends its shell, and it quits
        shell_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!exited(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The grace period is over, and the blocking wait reaps the killed child.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}
