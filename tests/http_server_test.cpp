#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/base/system_error.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// --- a raw client, so that every byte on the wire is the test's choice

class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(const std::string& data) const {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One response: the head, then as many body bytes as Content-Length
    // says (none for `head_only`). Empty when the connection ends first or
    // nothing comes within `wait`.
    std::string response(bool head_only = false, std::chrono::milliseconds wait = 5000ms) {
        const auto deadline = Clock::now() + wait;
        std::size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(deadline)) return "";
        }
        const std::string head = pending_.substr(0, end + 4);
        std::size_t length = 0;
        if (!head_only) {
            const auto at = head.find("Content-Length: ");
            if (at != std::string::npos) length = std::stoul(head.substr(at + 16));
        }
        while (pending_.size() < head.size() + length) {
            if (!fill(deadline)) return "";
        }
        std::string whole = pending_.substr(0, head.size() + length);
        pending_.erase(0, whole.size());
        return whole;
    }

    // Whether the server ends the connection within `wait`; bytes that
    // arrive meanwhile are kept for response().
    bool closed_within(std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }

private:
    bool fill(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string pending_;
};

std::string body_of(const std::string& response) {
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

int status_of(const std::string& response) {
    return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0;
}

std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

std::string post(const std::string& target, const std::string& body,
                 const std::string& extra = "") {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "\r\n" + body;
}

// Answers with what it received, so tests see the request as handed over.
HttpResponse echo(const HttpRequest& request) {
    json headers = json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    return json_response(200, {{"method", request.method},
                               {"target", request.target},
                               {"body", request.body},
                               {"headers", headers},
                               {"peerAllowed", request.peer_allowed},
                               {"bodyTooLarge", request.body_too_large}});
}

// A server on a port of the system's choosing, serving on its own thread.
class RunningServer {
public:
    explicit RunningServer(HttpServer::Handler handler, HttpLimits limits = {},
                           HttpServer::PeerCheck check = {}, HttpServer::QuickCheck quick = {},
                           HttpServer::HeadCheck head = {}, HttpServer::WriterCheck writes = {})
        : server_(std::move(handler), limits, std::move(check), std::move(quick), std::move(head),
                  std::move(writes)) {
        const auto bound = server_.bind("127.0.0.1", 0);
        EXPECT_TRUE(bound.ok()) << bound.error();
        thread_ = std::thread([this] { EXPECT_TRUE(server_.run().ok()); });
    }
    ~RunningServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return server_.port(); }

private:
    HttpServer server_;
    std::thread thread_;
};

// --- framing

TEST(HttpServer, KeepAliveHeadPipelinedChunkedAndContinuedRequestsAreFramed) {
    RunningServer server(echo);
    Client client(server.port());
    ASSERT_TRUE(client.connected());

    // The raw target and every header field, repeated ones included, in order.
    client.send(get("/mcp?x=%41", "Origin: a\r\norigin: b\r\n"));
    std::string answer = client.response();
    ASSERT_EQ(status_of(answer), 200) << answer;
    const json first = json::parse(body_of(answer));
    EXPECT_EQ(first["target"], "/mcp?x=%41");
    EXPECT_EQ(first["headers"],
              json::parse(R"([["Host","127.0.0.1"],["Origin","a"],["origin","b"]])"));
    // The handler's fields first, in its order, then the framing.
    EXPECT_EQ(answer.find("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Access-Control-Allow-Origin: http://localhost\r\n"
                          "Access-Control-Allow-Methods: POST, GET, DELETE, OPTIONS\r\n"
                          "Access-Control-Allow-Headers: Content-Type, Accept, "
                          "MCP-Protocol-Version, Mcp-Session-Id\r\n"
                          "Access-Control-Expose-Headers: Mcp-Session-Id\r\n"),
              0u)
        << answer;

    // Same connection: a chunked body arrives whole.
    client.send(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    answer = client.response();
    EXPECT_EQ(json::parse(body_of(answer))["body"], "hello world") << answer;

    // Two requests in one write are answered in order.
    client.send(post("/one", "1") + post("/two", "22"));
    EXPECT_EQ(json::parse(body_of(client.response()))["target"], "/one");
    EXPECT_EQ(json::parse(body_of(client.response()))["target"], "/two");

    // HEAD gets the head alone: the next answer on the connection would
    // otherwise start inside a body.
    client.send("HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    answer = client.response(true);
    EXPECT_EQ(status_of(answer), 200);
    EXPECT_NE(answer.find("Content-Length: "), std::string::npos);
    client.send(get("/after-head"));
    EXPECT_EQ(json::parse(body_of(client.response()))["target"], "/after-head");

    // Expect: 100-continue is granted before the body is sent.
    client.send(
        "POST /continued HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n"
        "Expect: 100-continue\r\n\r\n");
    EXPECT_EQ(client.response(true), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("data");
    EXPECT_EQ(json::parse(body_of(client.response()))["body"], "data");

    // Connection: close is honoured.
    client.send(get("/last", "Connection: close\r\n"));
    answer = client.response();
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(client.closed_within(2000ms));

    // HTTP/1.0 without keep-alive ends after its answer too.
    Client old(server.port());
    old.send("GET /old HTTP/1.0\r\n\r\n");
    answer = old.response();
    EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
    EXPECT_TRUE(old.closed_within(2000ms));
}

TEST(HttpServer, MalformedRequestsAreAnsweredAndTheConnectionEnds) {
    HttpLimits limits;
    limits.max_header = 1024;
    RunningServer server(echo, limits);
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"not http", "HELLO THERE\r\n\r\n", 400, R"({"error":"Bad request"})"},
        {"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400,
         R"({"error":"Bad request"})"},
        {"bad chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         R"({"error":"Bad request"})"},
        {"head too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431,
         R"({"error":"Request header fields too large"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.port());
        client.send(c.request);
        const std::string answer = client.response();
        EXPECT_EQ(status_of(answer), c.status) << answer;
        EXPECT_EQ(body_of(answer), c.body);
        EXPECT_NE(answer.find("Access-Control-Allow-Origin: http://localhost"), std::string::npos);
        EXPECT_TRUE(client.closed_within(3000ms));
    }
}

// --- limits

TEST(HttpServer, BodiesOverTheLimitAreAnsweredUnreadAndEndTheConnection) {
    HttpLimits limits;
    limits.max_body = 1000;
    RunningServer server(echo, limits);
    struct Case {
        const char* name;
        std::string request;
        bool too_large;
        std::size_t body_size;
    };
    const std::vector<Case> cases = {
        {"at the limit", post("/mcp", std::string(1000, 'x')), false, 1000},
        // Only the head is sent: the answer must not wait for the body.
        {"declared over the limit",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1001\r\n\r\n", true, 0},
        {"declared over, with continue expected",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99999999\r\n"
         "Expect: 100-continue\r\n\r\n",
         true, 0},
        {"chunks growing over the limit",
         "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3e8\r\n" +
             std::string(1000, 'y') + "\r\n1\r\nz\r\n",
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.port());
        client.send(c.request);
        const std::string answer = client.response();
        ASSERT_EQ(status_of(answer), 200) << answer;  // the echo answers every request
        const json seen = json::parse(body_of(answer));
        EXPECT_EQ(seen["bodyTooLarge"], c.too_large);
        EXPECT_EQ(seen["body"].get<std::string>().size(), c.body_size);
        if (c.too_large) {
            EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
            EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
            EXPECT_TRUE(client.closed_within(3000ms));
        } else {
            EXPECT_FALSE(client.closed_within(100ms));
        }
    }
}

TEST(HttpServer, AClientStillSendingAHugeBodyReadsItsAnswer) {
    HttpLimits limits;
    limits.max_body = 1000;
    RunningServer server(echo, limits);
    Client client(server.port());
    // Sent whole without waiting, as simple clients do: closing on the unread
    // rest at once would reset the connection before the answer is read.
    std::thread sender([&] {
        client.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10485760\r\n\r\n" +
                    std::string(10 * 1024 * 1024, 'x'));
    });
    const std::string answer = client.response();
    sender.join();
    ASSERT_EQ(status_of(answer), 200) << answer;
    EXPECT_EQ(json::parse(body_of(answer))["bodyTooLarge"], true);
}

TEST(HttpServer, SlowHeadsAreClosedAtTheDeadlineAndIdleConnectionsAfterTheTimeout) {
    HttpLimits limits;
    limits.header_deadline = 400ms;
    limits.idle_timeout = 800ms;
    RunningServer server(echo, limits);

    Client idle(server.port());
    Client slow(server.port());
    const auto started = Clock::now();
    std::atomic<bool> slow_closed{false};
    std::thread dripping([&] {
        // A byte every 50 ms never completes the head before the deadline.
        const std::string head = get("/slow", "X-Padding: " + std::string(100, 'p') + "\r\n");
        for (char c : head) {
            if (!slow.send(std::string(1, c))) break;
            if (slow.closed_within(50ms)) {
                slow_closed = true;
                break;
            }
        }
    });

    // Others are answered meanwhile.
    Client other(server.port());
    other.send(get("/other"));
    EXPECT_EQ(status_of(other.response(false, 1000ms)), 200);
    const auto other_answered = Clock::now();

    dripping.join();
    const auto slow_lasted = Clock::now() - started;
    EXPECT_TRUE(slow_closed);
    EXPECT_GE(slow_lasted, 350ms);
    EXPECT_LT(slow_lasted, 3000ms);

    // The idle one, and the answered one now idle, go after the idle timeout.
    EXPECT_TRUE(idle.closed_within(3000ms));
    EXPECT_GE(Clock::now() - started, 750ms);
    EXPECT_TRUE(other.closed_within(3000ms));
    EXPECT_GE(Clock::now() - other_answered, 750ms);

    // A client that asks again within the timeout is kept.
    Client active(server.port());
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(400ms);
        active.send(get("/again"));
        EXPECT_EQ(status_of(active.response()), 200) << i;
    }
}

TEST(HttpServer, BeyondTheCapTheOldestIdleConnectionIsClosedFirst) {
    HttpLimits limits;
    limits.max_connections = 3;
    RunningServer server(echo, limits);

    Client a(server.port());
    a.send(get("/a"));
    ASSERT_EQ(status_of(a.response()), 200);  // a: idle since now
    Client b(server.port());
    b.send(get("/b"));
    ASSERT_EQ(status_of(b.response()), 200);  // b: idle, newer
    Client c(server.port());
    c.send("GET /c HTTP/1.1\r\n");  // c: in the middle of its head
    std::this_thread::sleep_for(100ms);

    Client d(server.port());
    d.send(get("/d"));
    EXPECT_EQ(status_of(d.response()), 200);
    EXPECT_TRUE(a.closed_within(1000ms));
    EXPECT_FALSE(b.closed_within(100ms));
    EXPECT_FALSE(c.closed_within(100ms));

    Client e(server.port());
    e.send(get("/e"));
    EXPECT_EQ(status_of(e.response()), 200);
    EXPECT_TRUE(b.closed_within(1000ms));
    EXPECT_FALSE(c.closed_within(100ms));
    EXPECT_FALSE(d.closed_within(100ms));

    // With only idle ones left besides it, the head in progress outlives them.
    Client f(server.port());
    f.send(get("/f"));
    EXPECT_EQ(status_of(f.response()), 200);
    EXPECT_TRUE(d.closed_within(1000ms));
    EXPECT_FALSE(c.closed_within(100ms));
    c.send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(json::parse(body_of(c.response()))["target"], "/c");
}

TEST(HttpServer, ARequestBeingAnsweredIsNeverCutOffToMakeRoom) {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    HttpLimits limits;
    limits.max_connections = 1;
    RunningServer server(
        [&](const HttpRequest& request) {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait_for(lock, 5s, [&] { return released; });
            return echo(request);
        },
        limits);

    Client busy(server.port());
    busy.send(get("/busy"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
    }
    Client refused(server.port());
    EXPECT_TRUE(refused.closed_within(2000ms));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(json::parse(body_of(busy.response()))["target"], "/busy");
}

// --- bodies under hostile load

// The head of a POST announcing a body of `length` bytes.
std::string post_head(const std::string& target, std::size_t length) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A refusal decided from the head comes before any body is waited for, and
// the body, should it come, is never handed to the handler.
TEST(HttpServer, RefusalsFromTheHeadAreAnsweredBeforeTheBody) {
    std::atomic<int> handled{0};
    HttpLimits limits;
    limits.transfer_deadline = 10'000ms;
    RunningServer server(
        [&](const HttpRequest& request) {
            ++handled;
            return echo(request);
        },
        limits, [](const ConnectionEnds&) { return false; }, {},
        [](const HttpRequest& head) -> std::optional<HttpResponse> {
            if (head.peer_allowed) return std::nullopt;
            return json_response(403, {{"refused", head.target}});
        });
    Client client(server.port());
    client.send(post_head("/mcp", 1'000'000));
    const std::string answer = client.response(false, 2000ms);
    EXPECT_EQ(status_of(answer), 403);
    EXPECT_EQ(json::parse(body_of(answer))["refused"], "/mcp");
    // The unread body is not waited for: the connection ends.
    EXPECT_TRUE(client.closed_within(3000ms));
    EXPECT_EQ(handled, 0);
}

// Beyond the cap, with only bodies left to close, the one that has sent
// least of its body goes first.
TEST(HttpServer, BeyondTheCapTheBodyWithLeastProgressIsClosedFirst) {
    HttpLimits limits;
    limits.max_connections = 3;
    limits.transfer_deadline = 10'000ms;
    limits.body_grace = 10'000ms;
    RunningServer server(echo, limits);

    Client most(server.port());
    most.send(post_head("/most", 1000) + std::string(600, 'x'));
    Client least(server.port());
    least.send(post_head("/least", 1000) + std::string(10, 'x'));
    Client some(server.port());
    some.send(post_head("/some", 1000) + std::string(300, 'x'));
    std::this_thread::sleep_for(200ms);

    Client next(server.port());
    next.send(get("/next"));
    EXPECT_EQ(status_of(next.response()), 200);
    EXPECT_TRUE(least.closed_within(1000ms));
    EXPECT_FALSE(most.closed_within(100ms));
    EXPECT_FALSE(some.closed_within(100ms));
    // The others finish their bodies and are answered.
    most.send(std::string(400, 'x'));
    EXPECT_EQ(json::parse(body_of(most.response()))["target"], "/most");
}

// Another user's connections are only ever refused: beyond the cap they go
// before any of the user's own, however recent.
TEST(HttpServer, BeyondTheCapAnotherUsersConnectionGoesFirst) {
    HttpLimits limits;
    limits.max_connections = 2;
    std::atomic<int> accepted{0};
    // The second connection is another user's.
    RunningServer server(echo, limits, [&](const ConnectionEnds&) { return ++accepted != 2; });
    Client own(server.port());
    own.send(get("/own"));
    ASSERT_EQ(status_of(own.response()), 200);
    Client foreign(server.port());
    std::this_thread::sleep_for(100ms);
    Client next(server.port());
    next.send(get("/next"));
    EXPECT_EQ(status_of(next.response()), 200);
    EXPECT_TRUE(foreign.closed_within(1000ms));
    EXPECT_FALSE(own.closed_within(100ms));
}

// Once its grace is over, a body must keep arriving at the least rate; one
// that stalls is closed long before the transfer deadline.
TEST(HttpServer, ABodyThatArrivesTooSlowlyIsClosed) {
    HttpLimits limits;
    limits.transfer_deadline = 30'000ms;
    limits.body_grace = 300ms;
    limits.min_body_rate = 1000;
    RunningServer server(echo, limits);

    Client stalled(server.port());
    stalled.send(post_head("/stalled", 100'000) + "{");
    Client steady(server.port());
    steady.send(post_head("/steady", 6000));
    bool stalled_closed = false;
    // 1,000 bytes every 100 ms: ten times the least rate.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        steady.send(std::string(1000, 'x'));
        if (!stalled_closed) stalled_closed = stalled.closed_within(1ms);
    }
    EXPECT_EQ(json::parse(body_of(steady.response()))["body"].get<std::string>().size(), 6000u);
    EXPECT_TRUE(stalled_closed || stalled.closed_within(3000ms));
}

// All bodies in flight share one budget: a request whose body would go
// beyond it is answered 503 from its head, unless a body past its grace
// arrives more slowly and makes room.
TEST(HttpServer, BodiesInFlightShareOneBudget) {
    HttpLimits limits;
    limits.body_budget = 10'000;
    limits.body_grace = 10'000ms;
    limits.transfer_deadline = 10'000ms;
    RunningServer server(echo, limits);

    Client first(server.port());
    first.send(post_head("/first", 6000) + "x");
    std::this_thread::sleep_for(100ms);
    Client second(server.port());
    second.send(post_head("/second", 6000) + "x");
    const std::string refused = second.response(false, 2000ms);
    EXPECT_EQ(status_of(refused), 503);
    EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
    EXPECT_EQ(json::parse(body_of(refused))["error"]["code"], -32000);

    // A small body still fits beside the first.
    Client small(server.port());
    small.send(post("/small", std::string(3000, 'y')));
    EXPECT_EQ(status_of(small.response()), 200);

    // Once the first is answered, its part of the budget is free again.
    first.send(std::string(5999, 'x'));
    EXPECT_EQ(status_of(first.response()), 200);
    Client third(server.port());
    third.send(post("/third", std::string(6000, 'z')));
    EXPECT_EQ(status_of(third.response()), 200);
}

// A body past its grace that arrives more slowly than others gives way to
// a new request when the budget is full.
TEST(HttpServer, TheSlowestBodyPastItsGraceMakesRoomInTheBudget) {
    HttpLimits limits;
    limits.body_budget = 10'000;
    limits.body_grace = 200ms;
    limits.min_body_rate = 1;
    limits.transfer_deadline = 10'000ms;
    RunningServer server(echo, limits);

    Client slow(server.port());
    slow.send(post_head("/slow", 8000) + "x");
    std::this_thread::sleep_for(400ms);
    Client fresh(server.port());
    fresh.send(post("/fresh", std::string(8000, 'f')));
    EXPECT_EQ(status_of(fresh.response()), 200);
    EXPECT_TRUE(slow.closed_within(1000ms));
}

// --- answering

TEST(HttpServer, HandlersRunOffTheLoopAndSideBySide) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    HttpLimits limits;
    limits.workers = 2;
    RunningServer server(
        [&](const HttpRequest& request) {
            if (request.target == "/wait") {
                std::unique_lock lock(mutex);
                const bool in_time = changed.wait_for(lock, 5s, [&] { return released; });
                return json_response(200, {{"released", in_time}});
            }
            if (request.target == "/release") {
                std::lock_guard lock(mutex);
                released = true;
                changed.notify_all();
            }
            return echo(request);
        },
        limits);

    Client waiting(server.port());
    waiting.send(get("/wait"));
    std::this_thread::sleep_for(100ms);
    // Neither the loop nor the other worker is held by the waiting handler.
    Client releasing(server.port());
    releasing.send(get("/release"));
    EXPECT_EQ(status_of(releasing.response(false, 2000ms)), 200);
    EXPECT_EQ(json::parse(body_of(waiting.response()))["released"], true);
}

TEST(HttpServer, QuickRequestsAreAnsweredOnTheLoopWhileEveryWorkerIsBusy) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::map<std::string, std::thread::id> threads;
    HttpLimits limits;
    limits.workers = 1;
    RunningServer server(
        [&](const HttpRequest& request) {
            std::unique_lock lock(mutex);
            threads[request.target] = std::this_thread::get_id();
            if (request.target == "/wait") changed.wait_for(lock, 5s, [&] { return released; });
            return echo(request);
        },
        limits, {}, [](const HttpRequest& request) { return request.target == "/quick"; });

    Client waiting(server.port());
    waiting.send(get("/wait"));
    std::this_thread::sleep_for(100ms);
    Client queued(server.port());
    queued.send(get("/queued"));
    Client quick(server.port());
    quick.send(get("/quick"));
    EXPECT_EQ(status_of(quick.response(false, 2000ms)), 200);
    // The one worker is still held, so the other request waits for it.
    EXPECT_EQ(queued.response(false, 300ms), "");
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(status_of(waiting.response()), 200);
    EXPECT_EQ(status_of(queued.response()), 200);
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads["/queued"], threads["/wait"]);
    EXPECT_NE(threads["/quick"], threads["/wait"]);
}

TEST(HttpServer, ThePeerVerdictOfTheConnectionReachesEveryRequest) {
    std::mutex mutex;
    std::vector<ConnectionEnds> asked;
    // The first connection is refused, the second allowed.
    RunningServer server(echo, {}, [&](const ConnectionEnds& ends) {
        std::lock_guard lock(mutex);
        asked.push_back(ends);
        return asked.size() == 2;
    });
    for (const bool allowed : {false, true}) {
        Client client(server.port());
        for (int i = 0; i < 2; ++i) {
            client.send(get("/"));
            EXPECT_EQ(json::parse(body_of(client.response()))["peerAllowed"], allowed) << i;
        }
        sockaddr_in own{};
        socklen_t size = sizeof own;
        ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&own), &size);
        std::lock_guard lock(mutex);
        ASSERT_EQ(asked.size(), allowed ? 2u : 1u);  // once per connection
        EXPECT_EQ(asked.back().remote_port, own.sin_port);
        EXPECT_EQ(asked.back().remote_address, own.sin_addr.s_addr);
        EXPECT_EQ(ntohs(asked.back().local_port), server.port());
        EXPECT_EQ(asked.back().local_address, htonl(INADDR_LOOPBACK));
    }
}

// Requests that may change the catalogue queue on threads of their own: a
// writer waiting (for the writer lock, say) holds up no reader.
TEST(HttpServer, WritersQueueApartFromReaders) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    HttpLimits limits;
    limits.workers = 1;
    limits.writer_workers = 1;
    RunningServer server(
        [&](const HttpRequest& request) {
            if (request.target == "/write") {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, 5s, [&] { return released; });
            }
            return echo(request);
        },
        limits, {}, {}, {}, [](const HttpRequest& request) { return request.target == "/write"; });

    Client writer(server.port());
    writer.send(get("/write"));
    std::this_thread::sleep_for(100ms);
    Client second_writer(server.port());
    second_writer.send(get("/write"));
    for (int i = 0; i < 3; ++i) {
        Client reader(server.port());
        reader.send(get("/read"));
        EXPECT_EQ(status_of(reader.response(false, 2000ms)), 200) << i;
    }
    // The writers take turns on their own thread.
    EXPECT_EQ(second_writer.response(false, 200ms), "");
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(status_of(writer.response()), 200);
    EXPECT_EQ(status_of(second_writer.response()), 200);
}

// --- binding

TEST(HttpServer, APortHeldByAnyoneStaysTakenAndFailuresCarryTheSystemText) {
    HttpServer first(echo);
    ASSERT_TRUE(first.bind("127.0.0.1", 0).ok());

    HttpServer second(echo);
    const auto taken = second.bind("127.0.0.1", first.port());
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), system_error_text(EADDRINUSE));
    const auto bad_host = second.bind("localhost", 0);
    ASSERT_FALSE(bad_host.ok());
    EXPECT_EQ(bad_host.error(), system_error_text(EINVAL));

    EXPECT_FALSE(testing::another_socket_can_bind(first.port()));
}

// A restart finds its port again at once, although the connections it
// closed last are still in TIME-WAIT.
TEST(HttpServer, ARestartRebindsThePortItsClosedConnectionsStillHold) {
    int port = 0;
    {
        HttpLimits limits;
        RunningServer server(echo, limits);
        port = server.port();
        // The server closes first (Connection: close), so the TIME-WAIT is its own.
        Client client(port);
        client.send(get("/", "Connection: close\r\n"));
        ASSERT_EQ(status_of(client.response()), 200);
        ASSERT_TRUE(client.closed_within(3000ms));
    }
    HttpServer again(echo);
    const auto bound = again.bind("127.0.0.1", port);
    EXPECT_TRUE(bound.ok()) << bound.error();
}

// Editors and terminals are started from this process; a listening socket
// they inherited would keep the port taken after the program ended.
TEST(HttpServer, ItsDescriptorsAreClosedOnExec) {
    RunningServer server(echo);
    Client client(server.port());
    client.send(get("/"));
    ASSERT_EQ(status_of(client.response()), 200);

    int sockets = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        if (fd == ::dirfd(fds) || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        ++sockets;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
    ::closedir(fds);
    EXPECT_GE(sockets, 3);  // the listener, the accepted connection, the client
}

}  // namespace
}  // namespace orvik::mcp
