#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// An Open Sound Control peer over UDP, through liblo. Messages leave from a socket of our own,
// so that the peer's answers come back to it; nothing runs on a thread of its own: the owner
// watches socketFd() in its loop and calls receive() when it is readable. Main thread.
namespace platform {

using OscValue = std::variant<int32_t, float, std::string>;
using OscArguments = std::vector<OscValue>;

class OscLink {
  public:
    using Handler = std::function<void(const std::string& path, const OscArguments& arguments)>;

    OscLink();
    ~OscLink();
    OscLink(const OscLink&) = delete;
    OscLink& operator=(const OscLink&) = delete;

    // Opens our socket on a port the system picks and names the peer by its URL
    // ("osc.udp://host:port/"); false, with one log line, when either cannot be had.
    bool open(const std::string& peerUrl, Handler handler);
    bool isOpen() const { return server_ != nullptr; }
    // Readable while a message waits; -1 before open().
    int socketFd() const;
    // Hands every message that waits to the handler, without blocking. Messages with arguments
    // of other types than i, f and s are passed over.
    void receive();
    // False when the message could not be sent.
    bool send(const std::string& path, const OscArguments& arguments);

    // Hands one message received to the handler: liblo's callback calls it.
    void deliver(const std::string& path, const OscArguments& arguments) const;

  private:
    void* server_ = nullptr;  // lo_server
    void* peer_ = nullptr;    // lo_address
    Handler handler_;
};

}  // namespace platform
