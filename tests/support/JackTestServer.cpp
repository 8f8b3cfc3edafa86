#include "tests/support/JackTestServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// JACK's registry holds eight servers, and the slot of one that died uncleanly is taken back
// only by a server of the same name: so a few fixed names, tried in turn (a name another test
// run is using makes jackd exit at once).
constexpr int kServerNames = 4;

void silent(const char*) {}

// True when a client can connect to the server of that name and finds its playback ports.
bool serverAnswers(const std::string& name) {
    jack_status_t status{};
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* client = jack_client_open("justkeys-test-probe", options, &status, name.c_str());
    if (client == nullptr) {
        return false;
    }
    const char** ports =
        jack_get_ports(client, "^system:playback_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    const bool ready = ports != nullptr && ports[0] != nullptr;
    jack_free(static_cast<void*>(ports));
    jack_client_close(client);
    return ready;
}

bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

JackTestServer::JackTestServer() {
    // The connection attempts while the server comes up would each print two lines.
    jack_set_error_function(silent);
    jack_set_info_function(silent);
}

JackTestServer::~JackTestServer() {
    stop();
}

bool JackTestServer::start(int sampleRate, int periodFrames) {
    stop();
    // A restarted server keeps its name, so that clients find it again.
    if (!name_.empty()) {
        return launch(name_, sampleRate, periodFrames);
    }
    for (int i = 0; i < kServerNames; ++i) {
        const std::string candidate = "justkeys-test-" + std::to_string(i);
        if (launch(candidate, sampleRate, periodFrames)) {
            name_ = candidate;
            return true;
        }
    }
    return false;
}

bool JackTestServer::launch(const std::string& name, int sampleRate, int periodFrames) {
    const std::string rate = std::to_string(sampleRate);
    const std::string period = std::to_string(periodFrames);
    std::vector<std::string> args = {"jackd", "-n", name, "-d", "dummy", "-r", rate, "-p", period};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Set before the fork: between fork and exec the child may only make async-signal-safe calls.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // A test that dies (a sanitizer's abort) must not leave its server behind: JACK allows
        // only a few servers at a time.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp("jackd", argv.data());
        _exit(127);
    }
    pid_ = pid;
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (exited(pid_)) {
            pid_ = -1;
            return false;
        }
        if (serverAnswers(name) && serverAnswers(name)) {
            // Right after its first clients a server under load may still refuse the next one;
            // and a jackd that found its name taken may have answered through the other one.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (exited(pid_)) {
                pid_ = -1;
                return false;
            }
            return serverAnswers(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void JackTestServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a suspended server ends only once it runs again
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!exited(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

void JackTestServer::suspend() {
    if (pid_ > 0) {
        kill(pid_, SIGSTOP);
    }
}

void JackTestServer::resume() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
    }
}
