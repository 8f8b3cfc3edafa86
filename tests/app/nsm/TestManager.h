#pragma once

#include <lo/lo.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A session manager as small as a test needs: an OSC server on a UDP port of its own that
// keeps every message a client sends, and answers the client at the address it wrote from.
// Main thread.
class TestManager {
  public:
    using Value = std::variant<int32_t, float, std::string>;
    struct Message {
        std::string path;
        std::vector<Value> arguments;
        std::string text(std::size_t i) const {
            const auto* value =
                i < arguments.size() ? std::get_if<std::string>(&arguments[i]) : nullptr;
            return value != nullptr ? *value : std::string();
        }
    };

    TestManager();
    ~TestManager();
    TestManager(const TestManager&) = delete;
    TestManager& operator=(const TestManager&) = delete;

    bool isValid() const { return server_ != nullptr; }
    // The address to hand a client in NSM_URL.
    std::string url() const;
    // The next message the client sent, with `pump` run between looks (a Qt loop, for a client
    // in this process); none when the deadline, a guard against a hang, passes first.
    std::optional<Message> next(const std::function<void()>& pump,
                                std::chrono::milliseconds guard = std::chrono::seconds(10));
    // To the client that last wrote. False before any did.
    bool send(const std::string& path, const std::vector<Value>& arguments);
    // Ends the server, as a manager that went away.
    void close();

  private:
    static int keep(const char* path, const char* types, lo_arg** argv, int argc,
                    lo_message message, void* data);

    lo_server server_ = nullptr;
    lo_address client_ = nullptr;
    std::deque<Message> received_;
};
