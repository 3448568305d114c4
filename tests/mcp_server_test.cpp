/*
 * Starts the real server inside the test process and speaks raw HTTP to it over loopback sockets,
 * then checks separately how a port is chosen when another program holds the first one. The long
 * first test needs ports 52501 and 52502 free and runs its steps in a fixed order, because
 * agent_server_started is shared by the whole process and a server that has bound its port runs on
 * until the process ends. The later tests call bind_first_free directly on ports the kernel
 * picked, so they do not depend on that server. PortBlocker is the common tool: it occupies a
 * port, finds a free one, and does the listening in a child process that belongs to another user.
 */
#include "mcp/mcp_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "test_support.hpp"

namespace orvik::mcp {
namespace {

// Returns a connected descriptor that the caller must close, or -1 when nothing accepts on that
// port.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A server that never answers makes recv fail after five seconds instead of hanging the test.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Sends one request and reads until the server closes the connection.
std::string http_exchange(int port, const std::string& request) {
    // The answer is complete only once the server closes, so a request should carry "Connection:
    // close" unless the server ends the connection by itself. A failed connection gives an empty
    // string, which then fails the caller's checks.
    const int fd = connect_to(port);
    if (fd < 0) return "";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // recv gives 0 when the server closes and -1 on the timeout set in connect_to. Both end the
    // loop, and what arrived until then is returned.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// A listening socket that keeps a port busy while it lives.
class PortBlocker {
public:
    // Port 0 lets the kernel pick a free port, which the caller then reads with getsockname on
    // fd(). A failure does not throw, so callers that need the port must check held().
    explicit PortBlocker(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets the bind succeed while old connections on the port are still in
        // TIME_WAIT, for example after an earlier run. On Linux it does not let two sockets listen
        // on one port.
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        held_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd_, 4) == 0;
    }
    ~PortBlocker() { ::close(fd_); }
    bool held() const { return held_; }
    int fd() const { return fd_; }

private:
    int fd_;
    bool held_ = false;
};

// One process, one sequence: the server thread cannot be stopped, so the
// "both ports taken" case runs first and the fall-back second.
TEST(McpServer, FallsBackToTheSecondPortAndReportsBindFailures) {
    testing::TempConfigHome home;
    // This blocker lives to the end of the test, while the second one ends with the inner block.
    // That is what makes the first start fail and the later one land on 52502.
    PortBlocker first(kFirstPort);
    ASSERT_TRUE(first.held()) << "port 52501 must be free for this test";
    {
        PortBlocker second(kSecondPort);
        ASSERT_TRUE(second.held()) << "port 52502 must be free for this test";
        auto state = make_mcp_state();
        start_mcp_server(default_app_handle(), state);
        const McpStatus status = wait_for_mcp_status(*state, 5000);
        EXPECT_FALSE(status.available);
        EXPECT_EQ(status.error, "Address already in use (os error 98)");
        // With both ports taken the status still names the first port, 52501, in its address, url
        // and configuration, although 52502 was tried as well.
        EXPECT_EQ(status.address, "localhost:52501");
        EXPECT_EQ(status.url, "http://127.0.0.1:52501/mcp");
        EXPECT_EQ(status.config_json, mcp_config_json(52501));
        // The failed thread clears the flag, so a later start may try again.
        for (int i = 0; i < 200 && agent_server_started.load(); ++i) ::usleep(5000);
        // The loop above polls for at most 200 times 5 ms, one second, since the flag may still be
        // set when the status is already out. The start below needs it cleared.
        EXPECT_FALSE(agent_server_started.load());
    }

    // A fresh state is needed, because the first one already holds the failed start's status and
    // the wait could return that.
    auto state = make_mcp_state();
    start_mcp_server(default_app_handle(), state);
    const McpStatus status = wait_for_mcp_status(*state, 5000);
    ASSERT_TRUE(status.available) << status.error.value_or("");
    EXPECT_EQ(status.address, "localhost:52502");
    EXPECT_EQ(status.url, "http://127.0.0.1:52502/mcp");
    EXPECT_EQ(status.config_json, mcp_config_json(52502));
    EXPECT_FALSE(status.error.has_value());

    // Nobody else can share the bound port, not even with SO_REUSEPORT.
    EXPECT_FALSE(testing::another_socket_can_bind(kSecondPort));

    // A second start while it runs changes nothing.
    auto other = make_mcp_state();
    start_mcp_server(default_app_handle(), other);
    ::usleep(50000);
    // The 50 ms give a wrongly started second server time to publish something. The state must
    // still be the default, since a start that finds the flag set leaves it alone.
    EXPECT_EQ(get_mcp_status(*other), default_mcp_status());

    // A client that connects and stalls mid-request does not hold up others.
    const int stalled = connect_to(kSecondPort);
    ASSERT_GE(stalled, 0);
    // The head promises 100 bytes and only one, the brace, is sent, so the server has to wait for
    // 99 more on this connection while the requests below are answered.
    const std::string partial =
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:52502\r\nContent-Length: 100\r\n\r\n{";
    ::send(stalled, partial.data(), partial.size(), MSG_NOSIGNAL);

    const auto started = std::chrono::steady_clock::now();
    const std::string health = http_exchange(
        kSecondPort, "GET /health HTTP/1.1\r\nHost: 127.0.0.1:52502\r\nConnection: close\r\n\r\n");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_NE(health.find("HTTP/1.1 200"), std::string::npos) << health;
    EXPECT_NE(health.find("Access-Control-Allow-Origin: http://localhost"), std::string::npos);
    EXPECT_NE(
        health.find(
            R"({"address":"localhost:52502","available":true,"name":"ORVIK MCP","url":"http://127.0.0.1:52502/mcp"})"),
        std::string::npos);
    // A stalled request holds only its own connection.
    EXPECT_LT(waited, std::chrono::seconds(3));

    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    const std::string listed =
        http_exchange(kSecondPort,
                      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:52502\r\nConnection: "
                      "close\r\nContent-Type: application/json\r\n"
                      "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_NE(listed.find("\"name\":\"list_projects\""), std::string::npos) << listed;

    // Refusals on the wire: foreign hosts and doubled origins get the
    // forbidden-origin error; a body over 4 MiB is refused from its head.
    const std::string forbidden =
        R"({"error":{"code":-32000,"message":"Forbidden origin"},"jsonrpc":"2.0"})";
    // The last request announces 10485760 bytes, which is 10 MiB, and sends none of them. An
    // answer can therefore only come from the head. It has no "Connection: close" either, so
    // http_exchange relies on the server closing after the refusal.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"GET /health HTTP/1.1\r\nHost: evil.example:52502\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 403"},
        {"POST /mcp HTTP/1.1\r\nHost: localhost:52502\r\nOrigin: http://localhost\r\n"
         "Origin: http://evil.example\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         "HTTP/1.1 403"},
        {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:52502\r\nContent-Length: 10485760\r\n\r\n",
         "HTTP/1.1 413"},
    };
    for (const auto& [request, expected] : refusals) {
        const std::string answer = http_exchange(kSecondPort, request);
        // rfind with position 0 tests whether the answer begins with the expected status line.
        EXPECT_EQ(answer.rfind(expected, 0), 0u) << answer;
        if (expected == "HTTP/1.1 403") {
            EXPECT_NE(answer.find(forbidden), std::string::npos) << answer;
        }
    }
    ::close(stalled);
}

// A port on 127.0.0.1 nobody holds now.
int free_port() {
    // The probe's destructor closes the socket on return, which frees the port for the caller to
    // bind.
    PortBlocker probe(0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A process of user `uid` listening on a port of its own; the port, or 0.
class ForeignListener {
public:
    // Forks a child that becomes `uid`, listens, and sends its port back through a pipe. The
    // constructor blocks on that pipe, so the listener is already in place when it returns. A
    // failed pipe, fork or user change leaves the port at 0.
    explicit ForeignListener(uid_t uid) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The group has to be changed before the user: once root is given up, setgid would no
            // longer be allowed.
            int port = 0;
            // The socket's owner is the user who made it.
            if (::setgid(uid) == 0 && ::setuid(uid) == 0) {
                // Made only after the change of user, so the kernel lists the socket under `uid`.
                // It stays open because the child then sleeps in pause until it is killed.
                PortBlocker blocker(0);
                sockaddr_in address{};
                socklen_t size = sizeof address;
                ::getsockname(blocker.fd(), reinterpret_cast<sockaddr*>(&address), &size);
                port = blocker.held() ? ntohs(address.sin_port) : 0;
                if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(1);
                ::pause();
            }
            // Reached when the user could not be changed: the child reports port 0, so the
            // parent's read still gets its answer.
            if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(1);
            ::_exit(0);
        }
        if (::read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ForeignListener() {
        // Without a child pid_ is -1, and kill with -1 would signal every process this user may
        // signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

HttpResponse nothing(const HttpRequest&) { return response(204, "", "text/plain"); }

// When the usual port is taken, the kernel says by whom (the peer check's
// own question): another user's program makes a warning on the status line
// and a flag the window's panel shows; the user's own program does not.
TEST(McpServer, AnotherUsersProgramOnTheFirstPortIsNamedAndTheMoveShown) {
    // The child needs root to change its user, so the test is skipped for anyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
    ForeignListener foreign(65534);
    ASSERT_NE(foreign.port(), 0);
    // Checks the lookup by itself first, so that a failure below points at bind_first_free and not
    // at what the kernel reported.
    auto sockets = sockets_on_port(static_cast<std::uint16_t>(foreign.port()));
    ASSERT_TRUE(sockets.ok()) << sockets.error();
    ASSERT_FALSE(sockets.value().empty());
    EXPECT_EQ(sockets.value()[0].uid, 65534u);
    EXPECT_TRUE(sockets.value()[0].listening);

    const int second = free_port();
    HttpServer server(nothing);
    const BoundPort bound =
        bind_first_free(server, {foreign.port(), second}, sockets_on_port, ::geteuid());
    EXPECT_EQ(bound.port, second);
    EXPECT_TRUE(bound.port_taken_by_other_user);
    ASSERT_TRUE(bound.warning.has_value());
    // Only the beginning of the warning is compared; the text that follows the uid is left open.
    EXPECT_EQ(bound.warning->rfind("port " + std::to_string(foreign.port()) +
                                       " is held by a program of another user (uid 65534",
                                   0),
              0u)
        << *bound.warning;
    EXPECT_NE(bound.warning->find("Orvik listens on " + mcp_url(second) + " instead"),
              std::string::npos)
        << *bound.warning;

    // The status is put together by hand from the bind result, which tests its JSON form and
    // status line without starting another server.
    McpStatus status = default_mcp_status();
    status.available = true;
    status.url = mcp_url(second);
    status.warning = bound.warning;
    status.port_taken_by_other_user = bound.port_taken_by_other_user;
    EXPECT_EQ(to_json(status)["portTakenByOtherUser"], true);
    EXPECT_EQ(status_line(status),
              "ORVIK MCP listening on " + mcp_url(second) + " (warning: " + *bound.warning + ")");
}

TEST(McpServer, TheUsersOwnProgramOnTheFirstPortMakesNoWarning) {
    // The blocker belongs to this process, so its socket's uid equals geteuid(). The server moves
    // to the second port just the same, but there is nobody to warn about.
    PortBlocker own(0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(own.fd(), reinterpret_cast<sockaddr*>(&address), &size);
    const int first = ntohs(address.sin_port);
    const int second = free_port();
    HttpServer server(nothing);
    const BoundPort bound = bind_first_free(server, {first, second}, sockets_on_port, ::geteuid());
    EXPECT_EQ(bound.port, second);
    EXPECT_FALSE(bound.port_taken_by_other_user);
    EXPECT_FALSE(bound.warning.has_value());
    EXPECT_EQ(to_json(default_mcp_status())["portTakenByOtherUser"], false);
}

}  // namespace
}  // namespace orvik::mcp
