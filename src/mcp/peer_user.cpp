/*
 * Asks the kernel over netlink which user owns TCP sockets. peer_socket_owner looks up one exact
 * connection, while sockets_on_port dumps the sockets of both address families and filters them by
 * port. SameUserCheck applies the first to each connection and asks a second time, from the
 * server's side, when the client's socket is unknown. Once the kernel proves unable to answer, the
 * check switches itself off for the rest of its lifetime.
 */
#include "mcp/peer_user.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib/base/system_error.hpp"
#include "lib/base/unique_fd.hpp"

namespace orvik::mcp {

namespace {

// The message after a netlink header.
template <typename T>
const T* payload(const nlmsghdr* header) {
    // Nothing is checked here: the caller picks T to match the message type.
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(header) +
                                      NLMSG_ALIGN(sizeof(nlmsghdr)));
}

void warn_on_stderr(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

ConnectionEnds reversed(const ConnectionEnds& ends) {
    return {ends.remote_address, ends.remote_port, ends.local_address, ends.local_port};
}

Result<std::optional<SocketOwner>> peer_socket_owner(const ConnectionEnds& ends) {
    // Each query opens its own socket, so no leftover reply from an earlier query can be mistaken
    // for this one's.
    const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.valid()) return fail(last_system_error_text());

    // Header and request lie back to back, as netlink expects them, and the zero initialisation
    // covers the fields not set below.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // The socket to find is named from its own side: its local end first.
    message.request.id.idiag_sport = ends.remote_port;
    // Addresses and ports are copied without conversion. These kernel fields are in network byte
    // order, so the ends must hold them that way already.
    message.request.id.idiag_src[0] = ends.remote_address;
    message.request.id.idiag_dport = ends.local_port;
    message.request.id.idiag_dst[0] = ends.local_address;
    // With no cookie given, the kernel matches on addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return fail(last_system_error_text());
    }
    // The kernel answers while handling the request, so the answer is
    // already queued; not waiting keeps a silent kernel from stalling the
    // server's loop.
    alignas(nlmsghdr) char answer[8192];
    ssize_t size;
    do {
        // Only an interrupted call is repeated. An empty queue shows up as EAGAIN and is returned
        // as a failure.
        size = ::recv(diag.get(), answer, sizeof answer, MSG_DONTWAIT);
    } while (size < 0 && errno == EINTR);
    if (size < 0) return fail(last_system_error_text());

    int remaining = static_cast<int>(size);
    for (auto* header = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto* error = payload<nlmsgerr>(header);
            // Netlink carries errors as negative errno values, and 0 is a mere acknowledgement.
            // ENOENT means that no such socket exists, which is a valid answer and not a failure,
            // so it becomes an empty optional.
            if (error->error == 0) continue;
            if (error->error == -ENOENT) return std::optional<SocketOwner>();
            return fail(system_error_text(-error->error));
        }
        // The length is checked before the payload is read, so a truncated message is not taken
        // for a socket record.
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = payload<inet_diag_msg>(header);
            return std::optional<SocketOwner>(
                SocketOwner{found->idiag_uid, found->idiag_inode != 0});
        }
    }
    // A reply came, but it held neither a socket record nor an error.
    return fail(system_error_text(EPROTO));
}

namespace {

// Adds the sockets of one address family whose own port is `port`.
Status add_sockets_on_port(int family, std::uint16_t port, std::vector<SocketOnPort>& found) {
    const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.valid()) return fail(last_system_error_text());
    // A dump goes on as long as it is read; never wait long for a piece.
    timeval patience{1, 0};
    ::setsockopt(diag.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = 2;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every state bit is set, so connected and closing sockets are listed as well; the listening
    // flag tells them apart later.
    message.request.idiag_states = ~0U;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return fail(last_system_error_text());
    }
    // The kernel reports ports in network byte order, so the wanted port is converted once instead
    // of converting each record. Port 52501 is 0xCD15 and goes out as the bytes CD 15.
    const std::uint16_t wanted = htons(port);
    alignas(nlmsghdr) char answer[32768];
    while (true) {
        // A dump arrives in several datagrams, each holding several messages. The one-second
        // timeout applies to each receive, not to the dump as a whole, and running into it returns
        // a failure.
        const ssize_t size = ::recv(diag.get(), answer, sizeof answer, 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error_text());
        }
        int remaining = static_cast<int>(size);
        for (auto* header = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // The end marker is the normal way out of both loops.
            if (header->nlmsg_type == NLMSG_DONE) return ok_status();
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = payload<nlmsgerr>(header);
                if (error->error == 0) continue;
                return fail(system_error_text(-error->error));
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                continue;
            }
            const auto* socket = payload<inet_diag_msg>(header);
            if (socket->id.idiag_sport != wanted) continue;
            found.push_back({socket->idiag_uid, socket->idiag_state == TCP_LISTEN});
        }
        // An empty datagram holds no messages, so the loop ends here instead of asking again.
        if (size == 0) return ok_status();
    }
}

}  // namespace

Result<std::vector<SocketOnPort>> sockets_on_port(std::uint16_t port) {
    std::vector<SocketOnPort> found;
    // A failure for IPv4 fails the whole lookup, whereas the IPv6 status is ignored and the IPv4
    // sockets are still returned.
    if (auto added = add_sockets_on_port(AF_INET, port, found); !added) return added.failure();
    // A system without IPv6 has no such sockets to list.
    add_sockets_on_port(AF_INET6, port, found);
    return found;
}

SameUserCheck::SameUserCheck() : SameUserCheck(::geteuid(), peer_socket_owner, warn_on_stderr) {}

// Takes the user, the lookup and the warning as arguments, so the decisions can be exercised
// without a kernel query. The default constructor passes the effective user and the real lookup.
SameUserCheck::SameUserCheck(uid_t own_uid, Lookup lookup, Warn warn)
    : own_uid_(own_uid), lookup_(std::move(lookup)), warn_(std::move(warn)) {}

// Returns true so that callers can return its result directly. Setting the flag first makes later
// connections skip the lookup, and with it a repeated warning.
bool SameUserCheck::give_up(const std::string& why) {
    unchecked_ = true;
    if (warn_) {
        warn_("ORVIK MCP: cannot ask the kernel which user a connection comes from (" + why +
              "); connections of every local user are served");
    }
    return true;
}

bool SameUserCheck::operator()(const ConnectionEnds& ends) {
    if (unchecked_) return true;
    auto peer = lookup_(ends);
    if (!peer) return give_up(peer.error());
    if (peer->has_value()) {
        const SocketOwner& owner = **peer;
        // held is required even for uid 0, because a socket without a holder is also reported as
        // user 0. With own uid 1000, a held socket of uid 1000 or 0 is served; one of uid 1001, or
        // an unheld one of uid 0, is refused.
        return owner.held && (owner.uid == own_uid_ || owner.uid == 0);
    }
    // The client's socket is unknown. Either it is gone already, or the
    // kernel does not answer such questions at all; our own end of the same
    // connection tells which.
    auto own = lookup_(reversed(ends));
    if (!own) return give_up(own.error());
    // The server's end of this connection should be known while it is open. If the kernel finds
    // neither end, its silence about the client says nothing, so checking is abandoned.
    if (!own->has_value()) return give_up("it knows none of the server's own connections");
    // The kernel knows our end but not the client's, so the client's socket is gone. Only this
    // connection is refused, and the check stays on.
    return false;
}

}  // namespace orvik::mcp
