/*
 * Exchanges OSC messages with one UDP peer through liblo. open() sets up the peer's address and a
 * server socket, and both directions use that socket. On the way in, receive() lets liblo read
 * each packet, receiveOne() turns its arguments into OscArguments, and deliver() passes them to
 * the handler, all within the caller's thread. The liblo handles are kept as void pointers, so the
 * header does not need liblo's.
 */
#include "platform/OscLink.h"

#include <lo/lo.h>

#include <cstring>

#include "platform/Log.h"

namespace platform {

namespace {

lo_server serverOf(void* server) {
    return static_cast<lo_server>(server);
}

lo_address addressOf(void* address) {
    return static_cast<lo_address>(address);
}

// liblo reports a socket it cannot open here, before lo_server_new returns null.
void reportServerError(int number, const char* message, const char* where) {
    logFormat("OSC: %s (%d) %s", message != nullptr ? message : "error", number,
              where != nullptr ? where : "");
}

// liblo hands out arguments inside the packet, where a number need not be aligned: copied out.
template <typename Number>
Number numberAt(const lo_arg* argument) {
    Number number{};
    std::memcpy(&number, argument, sizeof number);
    return number;
}

// Runs inside receive(), called by liblo with the OscLink registered in open() as data. One
// argument of another type drops the whole message, including those already read: "ifb" delivers
// nothing.
int receiveOne(const char* path, const char* types, lo_arg** argv, int argc, lo_message,
               void* data) {
    OscArguments arguments;
    for (int i = 0; i < argc; ++i) {
        switch (types[i]) {
            case LO_INT32:
                arguments.emplace_back(numberAt<int32_t>(argv[i]));
                break;
            case LO_FLOAT:
                arguments.emplace_back(numberAt<float>(argv[i]));
                break;
            case LO_STRING:
                arguments.emplace_back(std::string(reinterpret_cast<const char*>(argv[i])));
                break;
            default:
                return 0;  // no message of ours: taken, so that liblo looks no further
        }
    }
    static_cast<const OscLink*>(data)->deliver(path, arguments);
    return 0;
}

}  // namespace

OscLink::OscLink() = default;

OscLink::~OscLink() {
    if (peer_ != nullptr) {
        lo_address_free(addressOf(peer_));
    }
    if (server_ != nullptr) {
        lo_server_free(serverOf(server_));
    }
}

bool OscLink::open(const std::string& peerUrl, Handler handler) {
    // A second open() keeps the first peer and handler and ignores the new ones.
    if (server_ != nullptr) {
        return true;
    }
    lo_address peer = lo_address_new_from_url(peerUrl.c_str());
    // The socket below speaks UDP only, so a valid address of another protocol is refused too, and
    // has to be freed.
    if (peer == nullptr || lo_address_get_protocol(peer) != LO_UDP) {
        logFormat("OSC: \"%s\" is no osc.udp:// address.", peerUrl.c_str());
        if (peer != nullptr) {
            lo_address_free(peer);
        }
        return false;
    }
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, reportServerError);
    if (server == nullptr) {
        lo_address_free(peer);
        return false;
    }
    // Null for path and types matches every message, which leaves the choice to receiveOne() and
    // the handler. liblo keeps the pointer to this object, so it must not move; copying is
    // deleted.
    lo_server_add_method(server, nullptr, nullptr, receiveOne, this);
    // The members are set only once both handles exist, so a failed open() leaves the link closed
    // and free to try again.
    server_ = server;
    peer_ = peer;
    handler_ = std::move(handler);
    return true;
}

int OscLink::socketFd() const {
    return server_ != nullptr ? lo_server_get_socket_fd(serverOf(server_)) : -1;
}

void OscLink::receive() {
    if (server_ == nullptr) {
        return;
    }
    // Returns the bytes read, and 0 once nothing waits, which ends the loop.
    while (lo_server_recv_noblock(serverOf(server_), 0) > 0) {
    }
}

void OscLink::deliver(const std::string& path, const OscArguments& arguments) const {
    if (handler_) {
        handler_(path, arguments);
    }
}

bool OscLink::send(const std::string& path, const OscArguments& arguments) {
    if (server_ == nullptr) {
        return false;
    }
    lo_message message = lo_message_new();
    for (const OscValue& value : arguments) {
        if (const auto* number = std::get_if<int32_t>(&value)) {
            lo_message_add_int32(message, *number);
        } else if (const auto* real = std::get_if<float>(&value)) {
            lo_message_add_float(message, *real);
        } else {
            // Takes whatever is neither int32_t nor float. A further type in OscValue needs its
            // own branch, or std::get would throw here.
            lo_message_add_string(message, std::get<std::string>(value).c_str());
        }
    }
    const int sent =
        lo_send_message_from(addressOf(peer_), serverOf(server_), path.c_str(), message);
    // Sending does not take the message over, so it is freed whether or not it went out.
    lo_message_free(message);
    return sent >= 0;
}

}  // namespace platform
