/*
 * Checks how the user at the client end of a loopback TCP connection is found, and how that answer
 * decides whether the connection is served. Two tests open real connections through a small
 * listener: accepting one fills in the addresses and ports of its two ends, which then go to
 * peer_socket_owner or to a SameUserCheck. The last test opens no socket; it gives SameUserCheck a
 * lookup that answers from a table, so that answers hard to provoke, such as a kernel that cannot
 * be asked, are covered too.
 */
#include "mcp/peer_user.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "lib/base/system_error.hpp"

namespace orvik::mcp {
namespace {

// A listening socket on a port of the system's choosing.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        // Binding to port 0 lets the system pick a free port, so the number is known only from
        // getsockname. It stays in network byte order, since connect() puts it straight back into
        // a sockaddr_in.
        port_ = address.sin_port;
    }
    ~Listener() { ::close(fd_); }

    // Accepts one connection; its ends as the server names them.
    int accept(ConnectionEnds& ends) const {
        // Blocks until a client is waiting, so in a single thread connect() has to come first.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t size = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        // getsockname and getpeername take the room available from size and write the length used
        // back, so it is set anew before the second call.
        size = sizeof remote;
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &size);
        // Local is the server's end and remote the client's, with addresses and ports in network
        // byte order. The caller closes the returned descriptor.
        ends = {local.sin_addr.s_addr, local.sin_port, remote.sin_addr.s_addr, remote.sin_port};
        return fd;
    }

    // Returns the client's descriptor, which the caller closes, or -1 if connecting fails. It does
    // not wait for accept(): the kernel completes the handshake for a listening socket by itself.
    int connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = port_;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(PeerUser, TheKernelNamesTheUserHoldingTheClientSocket) {
    Listener listener;
    const int client = listener.connect();
    ASSERT_GE(client, 0);
    ConnectionEnds ends;
    const int accepted = listener.accept(ends);

    const auto peer = peer_socket_owner(ends);
    // The answer has two layers: a failure means the kernel could not be asked, an empty optional
    // that it knows no such socket.
    ASSERT_TRUE(peer.ok()) << peer.error();
    ASSERT_TRUE(peer->has_value());
    EXPECT_EQ((*peer)->uid, ::geteuid());
    EXPECT_TRUE((*peer)->held);
    // Seen from the other side, the same question finds the server's socket.
    const auto own = peer_socket_owner(reversed(ends));
    ASSERT_TRUE(own.ok()) << own.error();
    ASSERT_TRUE(own->has_value());
    EXPECT_EQ((*own)->uid, ::geteuid());

    // A client that closed leaves a socket no process holds; whatever user
    // the kernel then reports proves nothing.
    ::close(client);
    const auto gone = peer_socket_owner(ends);
    ASSERT_TRUE(gone.ok()) << gone.error();
    EXPECT_TRUE(!gone->has_value() || !(*gone)->held);
    ::close(accepted);

    // Ends nobody uses name no socket.
    ConnectionEnds nowhere = ends;
    // Ports in ConnectionEnds are in network byte order, hence htons. The other three values stay
    // those of the real connection.
    nowhere.remote_port = htons(1);
    const auto none = peer_socket_owner(nowhere);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());
}

TEST(PeerUser, AClientOfAnotherUserIsNamedAndRefused) {
    // Only root can switch the child to another uid.
    if (::geteuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
    Listener listener;
    // Two pipes keep the processes in step: ready carries the child's word on whether it
    // connected, and done keeps the child, and with it the client socket, alive until the parent
    // has finished its lookups.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child drops its groups and gid before its uid, because once it is no longer root it may
    // not change them. It leaves through _exit, with a code of its own for each step that fails,
    // and so never carries on with the parent's test.
    if (child == 0) {
        // As nobody: connect, say so, and hold the socket until told.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = listener.connect();
        char byte = fd >= 0 ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
        if (::read(done[0], &byte, 1) < 0) ::_exit(4);
        ::_exit(0);
    }
    char connected = 0;
    ASSERT_EQ(::read(ready[0], &connected, 1), 1);
    ASSERT_EQ(connected, 'y');
    ConnectionEnds foreign;
    const int accepted = listener.accept(foreign);

    const auto peer = peer_socket_owner(foreign);
    ASSERT_TRUE(peer.ok()) << peer.error();
    ASSERT_TRUE(peer->has_value());
    EXPECT_EQ((*peer)->uid, 65534u);
    EXPECT_TRUE((*peer)->held);
    // One check object refuses the foreign client and then serves one of this process, so a
    // refusal must not carry over to later connections.
    SameUserCheck check;
    EXPECT_FALSE(check(foreign));

    const int own_client = listener.connect();
    ConnectionEnds own;
    const int own_accepted = listener.accept(own);
    EXPECT_TRUE(check(own));

    ::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {accepted, own_client, own_accepted, ready[0], ready[1], done[0], done[1]}) {
        ::close(fd);
    }
}

TEST(SameUserCheck, ServesTheUserAndRootAndFallsBackOnceWhereTheKernelCannotTell) {
    using Owner = std::optional<SocketOwner>;
    using Answer = Result<Owner>;
    // Passed to the check in place of the real uid, so the cases hold whoever runs the test.
    constexpr uid_t kOwn = 1000;
    const ConnectionEnds ends{htonl(INADDR_LOOPBACK), htons(52501), htonl(INADDR_LOOPBACK),
                              htons(40000)};
    const Answer own_known = Owner(SocketOwner{kOwn, true});
    struct Case {
        const char* name;
        Answer peer;
        Answer own;  // asked only when the peer is unknown
        bool served;
        std::string warning;
    };
    const std::string fallback =
        "ORVIK MCP: cannot ask the kernel which user a connection comes from (";
    const std::string rest = "); connections of every local user are served";
    // A known peer is served if its socket is held and its uid is kOwn or 0: root with held false
    // is refused, as is 1001 with held true. An absent peer is refused while the server's own side
    // can be found. If that is absent too, or the lookup itself fails, the connection is served
    // with a warning.
    const std::vector<Case> cases = {
        {"same user", Owner(SocketOwner{kOwn, true}), own_known, true, ""},
        {"root", Owner(SocketOwner{0, true}), own_known, true, ""},
        {"another user", Owner(SocketOwner{1001, true}), own_known, false, ""},
        {"nobody", Owner(SocketOwner{65534, true}), own_known, false, ""},
        {"same user, socket no longer held", Owner(SocketOwner{kOwn, false}), own_known, false, ""},
        {"time-wait socket reported as root", Owner(SocketOwner{0, false}), own_known, false, ""},
        {"client gone", Owner(), own_known, false, ""},
        {"kernel knows no sockets at all", Owner(), Owner(), true,
         fallback + "it knows none of the server's own connections" + rest},
        {"kernel cannot be asked", fail(system_error_text(EPROTONOSUPPORT)), own_known, true,
         fallback + system_error_text(EPROTONOSUPPORT) + rest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int lookups = 0;
        std::vector<std::string> warnings;
        SameUserCheck check(
            kOwn,
            [&](const ConnectionEnds& asked) {
                ++lookups;
                // Asked about the client, remote_port is 40000; asked with the ends reversed it is
                // 52501, and the answer for the server's own side is given.
                const bool peer_side = asked.remote_port == ends.remote_port;
                return peer_side ? c.peer : c.own;
            },
            [&](const std::string& text) { warnings.push_back(text); });
        EXPECT_EQ(check(ends), c.served);
        const int first_lookups = lookups;
        // A second connection: after a fall-back nothing is asked or said again.
        EXPECT_EQ(check(ends), c.served);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
            // Without a fall-back no verdict is remembered: the second connection is looked up
            // afresh, which doubles the count.
            EXPECT_EQ(lookups, 2 * first_lookups);
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
            EXPECT_EQ(lookups, first_lookups);
        }
    }
}

}  // namespace
}  // namespace orvik::mcp
