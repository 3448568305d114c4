#pragma once

// The agent server's HTTP/1.1 transport. One thread runs an event loop for
// every connection, so an idle or slow client costs a descriptor and a few
// kilobytes instead of a thread; requests are answered on a small pool of
// worker threads, so a long tool call never holds up the loop (apart from
// those known to be quick, answered on the loop).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/base/result.hpp"
#include "mcp/http.hpp"

namespace orvik::mcp {

struct HttpLimits {
    // The request line and headers must be complete this long after their
    // first byte arrived; slower clients are closed.
    std::chrono::milliseconds header_deadline{10'000};
    // A connection with no request in progress is closed after this long.
    std::chrono::milliseconds idle_timeout{60'000};
    // Receiving a body and sending an answer must each finish within this.
    std::chrono::milliseconds transfer_deadline{30'000};
    // After a refusal whose body was left unread, what the client still
    // sends is read and dropped for this long, so that closing does not
    // reset the connection before the client has read the answer.
    std::chrono::milliseconds linger{2'000};
    // Beyond this many open connections one is closed for each new one: one
    // only finishing, else one idle or sending its head for a while, else
    // the one receiving a body most slowly, else the one idle longest.
    // Lowered at start when the process may not open that many descriptors.
    std::size_t max_connections = 2048;
    std::uint64_t max_body = kMaxBodyBytes;
    // All bodies being received or answered together take at most this;
    // beyond it the slowest bodies make room, or the request gets 503.
    std::uint64_t body_budget = kBodyBudgetBytes;
    // Once a body has had `body_grace` to start, it must arrive at this many
    // bytes a second on average at least, or its connection is closed.
    std::uint64_t min_body_rate = 1024;
    std::chrono::milliseconds body_grace{2'000};
    std::uint32_t max_header = 64 * 1024;
    // Threads that answer requests; 0 picks two to four by processor count.
    unsigned workers = 0;
    // Threads that answer the requests that may change the catalogue, which
    // queue apart from the others.
    unsigned writer_workers = 1;
};

// The two ends of an accepted IPv4 connection, addresses and ports in
// network byte order, as the kernel names sockets.
struct ConnectionEnds {
    std::uint32_t local_address = 0;
    std::uint16_t local_port = 0;
    std::uint32_t remote_address = 0;
    std::uint16_t remote_port = 0;
};

class HttpServer {
public:
    // Answers one request; runs on a worker thread, several at once.
    using Handler = std::function<HttpResponse(HttpRequest)>;
    // Decides once per connection, on the loop thread, whether the process
    // at the other end may be served; its requests carry the verdict.
    using PeerCheck = std::function<bool(const ConnectionEnds&)>;
    // Picks the requests whose answer is quick and certain to stay quick:
    // those are answered on the loop itself, saving the two thread switches
    // of a worker, which cost more than such an answer.
    using QuickCheck = std::function<bool(const HttpRequest&)>;
    // Answers a request from its head alone, on the loop thread, before any
    // of its body is read (a refusal, say); nothing when the body is needed.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest& head)>;
    // Picks the requests that are answered on the writers' threads.
    using WriterCheck = std::function<bool(const HttpRequest&)>;

    explicit HttpServer(Handler handler, HttpLimits limits = {}, PeerCheck peer_check = {},
                        QuickCheck quick = {}, HeadCheck head_check = {}, WriterCheck writes = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on host:port with address reuse, and never port sharing: a
    // port that anyone holds stays taken. Fails with the system's text.
    Status bind(const std::string& host, int port);
    // The bound port (the one chosen by the system when 0 was asked for).
    int port() const;

    // Serves on the calling thread until stop(); returns at once when not
    // bound. Fails when the worker threads cannot be started.
    Status run();
    // Ends run() from any thread; open connections are closed.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvik::mcp
