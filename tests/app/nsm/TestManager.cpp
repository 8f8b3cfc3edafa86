/*
 * Plays the manager's side of the session protocol over a liblo UDP server without a thread of its
 * own: messages are received only while next() runs. There liblo calls keep(), which copies each
 * message into the queue and remembers its sender, and next() hands out the oldest one. send()
 * goes to that remembered sender, so nothing can be sent before a first message has been taken in.
 */
#include "tests/app/nsm/TestManager.h"

#include <cstring>

namespace {

// liblo hands out arguments inside the packet, where a number need not be aligned: copied out.
template <typename Number>
Number numberAt(const lo_arg* argument) {
    Number number{};
    std::memcpy(&number, argument, sizeof number);
    return number;
}

}  // namespace

// With no port given, liblo picks a free one, and with neither path nor types given, keep() gets
// every message. liblo holds on to `this`, so the object must stay where it was made.
TestManager::TestManager() : server_(lo_server_new_with_proto(nullptr, LO_UDP, nullptr)) {
    if (server_ != nullptr) {
        lo_server_add_method(server_, nullptr, nullptr, keep, this);
    }
}

TestManager::~TestManager() {
    close();
}

// Both pointers are set to null once freed, so a test may close the manager early and the
// destructor's call then does nothing.
void TestManager::close() {
    if (client_ != nullptr) {
        lo_address_free(client_);
        client_ = nullptr;
    }
    if (server_ != nullptr) {
        lo_server_free(server_);
        server_ = nullptr;
    }
}

// Needs an open server, since the port is asked of it.
std::string TestManager::url() const {
    // Loopback only: liblo's own URL names the host by its network name.
    return "osc.udp://127.0.0.1:" + std::to_string(lo_server_get_port(server_)) + "/";
}

// Runs inside lo_server_recv_noblock(). Arguments other than int32, float and string are left out,
// so those after them move up: types "sTi" would give two arguments, with the number at index 1.
int TestManager::keep(const char* path, const char* types, lo_arg** argv, int argc,
                      lo_message message, void* data) {
    auto* self = static_cast<TestManager*>(data);
    Message kept{path, {}};
    for (int i = 0; i < argc; ++i) {
        if (types[i] == LO_INT32) {
            kept.arguments.emplace_back(numberAt<int32_t>(argv[i]));
        } else if (types[i] == LO_FLOAT) {
            kept.arguments.emplace_back(numberAt<float>(argv[i]));
        } else if (types[i] == LO_STRING) {
            kept.arguments.emplace_back(std::string(reinterpret_cast<const char*>(argv[i])));
        }
    }
    // The source belongs to the message and goes with it, so a new address is made from its host
    // and port. The latest sender replaces the one before.
    lo_address source = lo_message_get_source(message);
    if (source != nullptr) {
        if (self->client_ != nullptr) {
            lo_address_free(self->client_);
        }
        self->client_ =
            lo_address_new(lo_address_get_hostname(source), lo_address_get_port(source));
    }
    self->received_.push_back(std::move(kept));
    // Zero tells liblo that the message has been dealt with.
    return 0;
}

// Messages already queued come first, so several that arrived together are handed out one per
// call. After close() the queue can still be emptied, and then nullopt comes at once instead of
// after the guard.
std::optional<TestManager::Message> TestManager::next(const std::function<void()>& pump,
                                                      std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (received_.empty() && server_ != nullptr) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        if (pump) {
            pump();
        }
        // Waits up to 10 ms for a message, which also keeps the loop from spinning.
        lo_server_recv_noblock(server_, 10);
    }
    if (received_.empty()) {
        return std::nullopt;
    }
    Message message = std::move(received_.front());
    received_.pop_front();
    return message;
}

// False without a known client or an open server. True means only that the message was sent off:
// UDP does not tell whether it arrived.
bool TestManager::send(const std::string& path, const std::vector<Value>& arguments) {
    if (client_ == nullptr || server_ == nullptr) {
        return false;
    }
    lo_message message = lo_message_new();
    for (const Value& value : arguments) {
        if (const auto* number = std::get_if<int32_t>(&value)) {
            lo_message_add_int32(message, *number);
        } else if (const auto* real = std::get_if<float>(&value)) {
            lo_message_add_float(message, *real);
        } else {
            lo_message_add_string(message, std::get<std::string>(value).c_str());
        }
    }
    // Sent from the server's own port, so the client sees it come from the address it announced
    // itself to. The message remains this function's to free.
    const int sent = lo_send_message_from(client_, server_, path.c_str(), message);
    lo_message_free(message);
    return sent >= 0;
}
