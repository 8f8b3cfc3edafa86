#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// What the tests of the built executable share: its process and an X server of their own.
namespace wholeProcess {

using namespace std::chrono_literals;

// A child process with its standard input and output on pipes, and its standard error in a file
// when one is named.
class Child {
  public:
    explicit Child(const std::vector<std::string>& command, const std::string& errorPath = "") {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);  // its own process group, so that its children end with it
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (!errorPath.empty()) {
                const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (error >= 0) {
                    dup2(error, STDERR_FILENO);
                }
            }
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            for (const std::string& word : command) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child() {
        if (toChild_ >= 0) {
            close(toChild_);
        }
        if (fromChild_ >= 0) {
            close(fromChild_);
        }
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            if (!reaped_) {
                waitpid(pid_, nullptr, 0);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line the child writes that starts with `prefix` (others are the chatter of the
    // child's own children), without the prefix; "" when none comes in time.
    std::string receive(std::chrono::milliseconds timeout, const std::string& prefix = "") {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                if (line.starts_with(prefix)) {
                    return line.substr(prefix.size());
                }
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return "";
            }
            pollfd fd{fromChild_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return "";
            }
            char chunk[256];
            const ssize_t got = read(fromChild_, chunk, sizeof chunk);
            if (got <= 0) {
                return "";
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // The exit status, or -1 when the child does not end in time.
    int wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Xvfb on a display it picks itself (-displayfd), so that no display of the machine is taken.
// Without -noreset the server resets as its last client leaves, and the accessibility bus's
// launcher is such a client: it writes the bus's address on the root window and goes. A client
// connecting during the reset is refused ("could not connect to display"), and the address is
// wiped with the root window's properties, so the instrument finds no accessibility bus.
class VirtualDisplay {
  public:
    VirtualDisplay()
        : xvfb_({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1600x1000x24", "-nolisten",
                 "tcp"},
                kOutputPath) {
        const std::string number = xvfb_.receive(20s);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    const std::string& name() const { return name_; }
    // What Xvfb said, for a failure's message.
    static std::string output() { return "Xvfb said:\n" + readFile(kOutputPath); }

  private:
    static inline const std::string kOutputPath =
        testing::TempDir() + "justkeys_xvfb_" + std::to_string(getpid()) + ".log";
    Child xvfb_;
    std::string name_;
};

}  // namespace wholeProcess
