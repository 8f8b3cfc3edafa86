#include "tests/support/JackTestServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

void silent(const char*) {}

// A name no other process's server has: JACK's registry, sockets and shared memory are the
// user's, shared by every test run on the machine, and a server whose name is taken exits at
// once. The count keeps apart the servers of one process.
std::string freshName() {
    static std::atomic<int> count{0};
    return "justkeys-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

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

// How the child ended, once it has: "exited with status 1", "killed by signal 6".
bool exited(pid_t pid, std::string* how = nullptr) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        return false;
    }
    if (how != nullptr) {
        *how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                 : "was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return true;
}

std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t got; (got = pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

JackTestServer::JackTestServer() : name_(freshName()) {
    // The connection attempts while the server comes up would each print two lines.
    jack_set_error_function(silent);
    jack_set_info_function(silent);
}

JackTestServer::~JackTestServer() {
    stop();
}

bool JackTestServer::start(int sampleRate, int periodFrames) {
    stop();
    failure_.clear();
    // A restarted server keeps its name, so that clients find it again.
    return launch(sampleRate, periodFrames) && waitUntilAnswering();
}

bool JackTestServer::launch(int sampleRate, int periodFrames) {
    const std::string rate = std::to_string(sampleRate);
    const std::string period = std::to_string(periodFrames);
    std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", rate, "-p", period};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    output_ = memfd_create("jackd-output", MFD_CLOEXEC);
    // Set before the fork: between fork and exec the child may only make async-signal-safe calls.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const pid_t pid = fork();
    if (pid < 0) {
        fail(std::string("fork failed: ") + std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // A test that dies (a sanitizer's abort) must not leave its server behind: JACK's
        // registry holds eight servers, and the slot of one that died uncleanly is taken back
        // only by a server of the same name.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (output_ >= 0) {
            dup2(output_, STDOUT_FILENO);
            dup2(output_, STDERR_FILENO);
        }
        execvp("jackd", argv.data());
        constexpr char kNoJackd[] = "could not run jackd: is it installed and on PATH?\n";
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, kNoJackd, sizeof kNoJackd - 1);
        _exit(127);
    }
    pid_ = pid;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    return true;
}

bool JackTestServer::waitUntilAnswering() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string how;
    while (std::chrono::steady_clock::now() < deadline) {
        if (exited(pid_, &how)) {
            pid_ = -1;
            fail("jackd " + how + " before a client could connect");
            return false;
        }
        if (serverAnswers(name_) && serverAnswers(name_)) {
            // Right after its first clients a server under load may still refuse the next one.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (exited(pid_, &how)) {
                pid_ = -1;
                fail("jackd " + how + " right after it answered");
                return false;
            }
            if (serverAnswers(name_)) {
                return true;
            }
            fail("jackd answered, then refused a client");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fail("no client could connect to jackd within 10 s");
    return false;
}

void JackTestServer::fail(const std::string& why) {
    failure_ = "the test's JACK server \"" + name_ + "\" could not be had: " + why;
    if (output_ >= 0) {
        failure_ += "; jackd printed:\n" + readAll(output_);
    }
    stop();
}

void JackTestServer::stop() {
    if (pid_ > 0) {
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
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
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
