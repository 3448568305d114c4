#pragma once

// Which user a loopback connection comes from. The server listens on
// 127.0.0.1, which every local user can reach; the kernel knows the owner of
// the socket at the other end, and tells it through NETLINK_SOCK_DIAG.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.hpp"
#include "mcp/http_server.hpp"

namespace orvik::mcp {

struct SocketOwner {
    uid_t uid = 0;
    // False when no process holds the socket any more (closed, or a socket
    // in TIME-WAIT): the kernel then reports user 0, which proves nothing.
    bool held = false;
};

// The owner of the TCP socket whose own end is `ends.remote` and whose peer
// is `ends.local`, that is the client's socket of a connection the server
// accepted. None when the kernel knows no such socket; a failure when it
// cannot be asked (the system's text).
Result<std::optional<SocketOwner>> peer_socket_owner(const ConnectionEnds& ends);

// The same ends seen from the other side.
ConnectionEnds reversed(const ConnectionEnds& ends);

// A TCP socket of this machine whose own end is on a given port.
struct SocketOnPort {
    uid_t uid = 0;
    // Listening for connections, rather than one end of a connection (or a
    // closed one in TIME-WAIT).
    bool listening = false;
};

// Every TCP socket, IPv4 and IPv6, whose own end is on `port` (host byte
// order), with its owner, as the kernel lists them (the same
// NETLINK_SOCK_DIAG questions as the peer check); a failure with the system's
// text when the kernel cannot be asked.
Result<std::vector<SocketOnPort>> sockets_on_port(std::uint16_t port);

// The server's peer check: a connection is served when the socket at the
// other end belongs to the user this process runs as, or to root. Where the
// kernel cannot tell, every connection is served, as it was before such a
// check existed, and `warn` is told why, once.
class SameUserCheck {
public:
    using Lookup = std::function<Result<std::optional<SocketOwner>>(const ConnectionEnds&)>;
    using Warn = std::function<void(const std::string&)>;

    SameUserCheck();
    SameUserCheck(uid_t own_uid, Lookup lookup, Warn warn);

    bool operator()(const ConnectionEnds& ends);

private:
    bool give_up(const std::string& why);

    uid_t own_uid_;
    Lookup lookup_;
    Warn warn_;
    bool unchecked_ = false;
};

}  // namespace orvik::mcp
