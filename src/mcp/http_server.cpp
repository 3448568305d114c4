// Boost 1.74's Asio uses std::exchange without including <utility> itself.
// clang-format off
#include <utility>
// clang-format on

#include "mcp/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/base/system_error.hpp"
#include "lib/base/unique_fd.hpp"
#include "lib/config/reclaimer.hpp"
#include "mcp/worker_pool.hpp"

namespace orvik::mcp {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Descriptors kept free for everything else the program opens: the
// configuration and its lock, the window's pipes, children being started.
constexpr rlim_t kReservedDescriptors = 128;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// The most one write to a socket takes of an answer.
constexpr std::size_t kWritePieceBytes = 256 * 1024;
// How often bodies that arrive too slowly are looked for.
constexpr std::chrono::milliseconds kSweepInterval{500};
// Bodies at least this large give their memory back to the system once calls
// have stopped, not only at the next trim.
constexpr std::uint64_t kLargeBody = 1024 * 1024;

using Clock = std::chrono::steady_clock;

bool is_parse_error(const error_code& ec) {
    return ec.category() == make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// --- connections

enum class Phase {
    idle,       // waiting for the first byte of a request
    head,       // reading the request line and headers
    body,       // reading the body
    answering,  // a worker is answering
    sending,    // writing the answer
    lingering,  // answered a request whose body stayed unread; dropping the rest
    closed,
};

class Connection;
using ConnectionList = std::list<std::shared_ptr<Connection>>;

// Everything the loop thread owns. Connections reach it by reference; it
// outlives them all, since run() closes them before returning and the
// io_context, destroyed last, drops any handler still holding one.
struct Loop {
    Loop(HttpServer::Handler handler_in, HttpLimits limits_in, HttpServer::PeerCheck check_in,
         HttpServer::QuickCheck quick_in, HttpServer::HeadCheck head_in,
         HttpServer::WriterCheck writes_in)
        : handler(std::move(handler_in)),
          limits(limits_in),
          peer_check(std::move(check_in)),
          quick(std::move(quick_in)),
          head_check(std::move(head_in)),
          writes(std::move(writes_in)) {}

    HttpServer::Handler handler;
    HttpLimits limits;
    HttpServer::PeerCheck peer_check;
    HttpServer::QuickCheck quick;
    HttpServer::HeadCheck head_check;
    HttpServer::WriterCheck writes;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    asio::steady_timer sweep_timer{io};
    // Ordered by when each connection last became idle, oldest first.
    ConnectionList connections;
    std::atomic<std::size_t> cap{0};
    std::atomic<int> port{0};
    WorkerPool workers;
    WorkerPool writers;
    // The bytes of body budget that connections hold; only the loop counts.
    std::uint64_t reserved = 0;
    // Where unread bytes of a refused request go; only the loop reads into it.
    std::array<char, 16 * 1024> scratch{};

    void accept();
    void admit(int fd);
    bool evict_one();
    // Takes `bytes` of the body budget, closing the slowest bodies past
    // their grace to make room; false when there is no room.
    bool reserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);
    // Closes the connections whose bodies arrive too slowly.
    void sweep();
    void close_all();
    void touch(ConnectionList::iterator position) {
        connections.splice(connections.end(), connections, position);
    }
};

HttpRequest head_of(const http::request<http::string_body>& message) {
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.headers.reserve(8);
    for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    return request;
}

bool expects_continue(const http::request<http::string_body>& message) {
    if (message.version() < 11) return false;
    const auto expect = message[http::field::expect];
    return expect.size() == 12 && ::strncasecmp(expect.data(), "100-continue", 12) == 0;
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Loop& loop, tcp::socket socket, bool peer_allowed)
        : loop_(loop), socket_(std::move(socket)), timer_(loop.io), peer_allowed_(peer_allowed) {}

    ConnectionList::iterator position;

    Phase phase() const { return phase_; }
    bool peer_allowed() const { return peer_allowed_; }
    void start() { wait_for_request(); }
    // Since when the connection is in its phase.
    Clock::time_point phase_since() const { return phase_since_; }

    // Bytes of body received per second since the body began; a body in
    // its first second counts as received over a whole one.
    double body_rate(Clock::time_point now) const {
        const double seconds =
            std::max(1.0, std::chrono::duration<double>(now - phase_since_).count());
        return static_cast<double>(body_received()) / seconds;
    }

    // Whether the body, past its grace, arrives more slowly than the least
    // rate allowed.
    bool body_too_slow(Clock::time_point now) const {
        if (phase_ != Phase::body) return false;
        const auto late = now - phase_since_ - loop_.limits.body_grace;
        if (late <= Clock::duration::zero()) return false;
        const double owed = static_cast<double>(loop_.limits.min_body_rate) *
                            std::chrono::duration<double>(late).count();
        return static_cast<double>(body_received()) < owed;
    }

    // How far the body has come: the bytes received so far.
    std::size_t body_progress() const { return body_received(); }

    bool past_body_grace(Clock::time_point now) const {
        return phase_ == Phase::body && now - phase_since_ > loop_.limits.body_grace;
    }

    void close() {
        if (phase_ == Phase::closed) return;
        set_phase(Phase::closed);
        const auto keep = shared_from_this();
        disarm();
        release_budget();
        error_code ignored;
        socket_.close(ignored);
        loop_.connections.erase(position);
    }

private:
    void set_phase(Phase phase) {
        phase_ = phase;
        phase_since_ = Clock::now();
    }

    std::size_t body_received() const {
        return parser_ && phase_ == Phase::body ? parser_->get().body().size() : 0;
    }

    void release_budget() {
        if (reserved_ == 0) return;
        if (reserved_ >= kLargeBody) note_config_activity();
        loop_.release(reserved_);
        reserved_ = 0;
    }

    // A deadline for the current phase; when it passes, the connection is
    // closed. Setting a new one replaces the old.
    void arm(std::chrono::milliseconds after) {
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this(), generation = ++generation_](error_code ec) {
            if (ec || generation != self->generation_) return;
            self->close();
        });
    }

    void disarm() {
        ++generation_;
        timer_.cancel();
    }

    void wait_for_request() {
        set_phase(Phase::idle);
        loop_.touch(position);
        parser_.reset();
        head_only_ = false;
        unread_body_ = false;
        if (buffer_.size() > 0) {
            read_head();  // the next request came along with the last
            return;
        }
        // An idle connection holds no buffer, only its socket and timer.
        buffer_.shrink_to_fit();
        arm(loop_.limits.idle_timeout);
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (self->phase_ != Phase::idle) return;
            if (ec) return self->close();
            self->read_head();
        });
    }

    void read_head() {
        set_phase(Phase::head);
        parser_.emplace();
        parser_->header_limit(loop_.limits.max_header);
        // The length is judged once the headers are in, so that a request
        // too large still gets its answer. (No limit at all, boost::none,
        // would refuse every body: the parser compares lengths with it.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        arm(loop_.limits.header_deadline);
        http::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(error_code ec) {
        if (phase_ != Phase::head) return;
        if (ec == http::error::header_limit) {
            return refuse(431, "Request header fields too large");
        }
        if (ec) return is_parse_error(ec) ? refuse(400, "Bad request") : close();

        const auto& message = parser_->get();
        version_ = message.version();
        keep_alive_ = message.keep_alive();
        head_only_ = message.method() == http::verb::head;
        const auto length = parser_->content_length();
        const bool too_large = length && *length > loop_.limits.max_body;
        // Refusals are decided from the head: a body nobody will read is
        // never waited for, nor kept.
        if (loop_.head_check) {
            HttpRequest head = head_of(message);
            head.peer_allowed = peer_allowed_;
            head.body_too_large = too_large;
            if (auto decided = loop_.head_check(head)) {
                return answer_before_body(std::move(*decided));
            }
        }
        if (too_large) return answer_without_body();
        if (parser_->is_done()) return dispatch(head_of(message));
        // The whole body is counted against the budget from its start.
        const std::uint64_t expected = length ? *length : loop_.limits.max_body;
        if (!loop_.reserve(expected)) return answer_before_body(busy_response());
        reserved_ = expected;
        if (expects_continue(message)) {
            set_phase(Phase::body);
            arm(loop_.limits.transfer_deadline);
            asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](error_code error, std::size_t) {
                                  if (self->phase_ != Phase::body) return;
                                  if (error) return self->close();
                                  self->read_body();
                              });
            return;
        }
        read_body();
    }

    void read_body() {
        if (phase_ != Phase::body) set_phase(Phase::body);
        parser_->body_limit(loop_.limits.max_body);
        arm(loop_.limits.transfer_deadline);
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
    }

    void on_body(error_code ec) {
        if (phase_ != Phase::body) return;
        // A chunked body that grew past the limit.
        if (ec == http::error::body_limit) return answer_without_body();
        if (ec) return is_parse_error(ec) ? refuse(400, "Bad request") : close();
        auto message = parser_->release();
        HttpRequest request = head_of(message);
        request.body = std::move(message.body());
        dispatch(std::move(request));
    }

    // An answer decided from the head: a body that follows is left unread,
    // so the connection ends after the answer.
    void answer_before_body(HttpResponse answer) {
        const bool body_follows = !parser_->is_done();
        parser_.reset();
        if (body_follows) {
            unread_body_ = true;
            keep_alive_ = false;
        }
        send(std::move(answer));
    }

    // The request is answered from its head alone; the body is not read,
    // so the connection ends after the answer.
    void answer_without_body() {
        HttpRequest request = head_of(parser_->get());
        request.body_too_large = true;
        unread_body_ = true;
        keep_alive_ = false;
        dispatch(std::move(request));
    }

    void dispatch(HttpRequest request) {
        set_phase(Phase::answering);
        disarm();
        parser_.reset();
        request.peer_allowed = peer_allowed_;
        request.received = Clock::now();
        request.takes_pieces = version_ >= 11 && !head_only_;
        if (loop_.quick && loop_.quick(request))
            return send(run_handler(loop_, std::move(request)));
        WorkerPool& pool = loop_.writes && loop_.writes(request) ? loop_.writers : loop_.workers;
        pool.submit([self = shared_from_this(), request = std::move(request)]() mutable {
            HttpResponse answered = run_handler(self->loop_, std::move(request));
            asio::post(self->loop_.io, [self, answered = std::move(answered)]() mutable {
                self->send(std::move(answered));
            });
        });
    }

    static HttpResponse run_handler(Loop& loop, HttpRequest request) {
        try {
            return loop.handler(std::move(request));
        } catch (const std::exception&) {
            return json_response(500, {{"error", "Internal error"}});
        }
    }

    // Malformed requests are answered on the loop itself and end the
    // connection: what follows them cannot be framed.
    void refuse(int status, const char* reason) {
        parser_.reset();
        version_ = 11;
        keep_alive_ = false;
        unread_body_ = true;
        head_only_ = false;
        send(json_response(status, {{"error", reason}}));
    }

    void send(HttpResponse answer) {
        if (phase_ == Phase::closed) return;
        // The body has been answered and is gone.
        release_budget();
        set_phase(Phase::sending);
        response_.emplace();
        response_->version(version_);
        response_->result(static_cast<unsigned>(answer.status));
        for (const auto& [name, value] : answer.headers) response_->insert(name, value);
        response_->body() = std::move(answer.body);
        response_->keep_alive(keep_alive_);
        if (answer.pieces) return send_in_pieces(std::move(answer.pieces));
        response_->prepare_payload();
        serializer_.emplace(*response_);
        // A long answer (list_projects of a large catalogue runs to megabytes)
        // leaves in pieces, each its own turn of the loop: one copy of the
        // whole body into the socket would hold every other connection,
        // /health included, for milliseconds.
        serializer_->limit(kWritePieceBytes);
        arm(loop_.limits.transfer_deadline);
        auto sent = [self = shared_from_this()](error_code ec, std::size_t) { self->on_sent(ec); };
        if (head_only_) {
            http::async_write_header(socket_, *serializer_, std::move(sent));
        } else {
            http::async_write(socket_, *serializer_, std::move(sent));
        }
    }

    // An answer made as it is sent (list_projects of a large catalogue): the
    // head, then each piece as a chunk once the one before it has gone, so
    // the whole answer never lies in memory and each piece is its own turn
    // of the loop.
    void send_in_pieces(AnswerPieces pieces) {
        response_->chunked(true);
        serializer_.emplace(*response_);
        pieces_ = std::move(pieces);
        arm(loop_.limits.transfer_deadline);
        http::async_write_header(
            socket_, *serializer_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->send_next_piece(ec); });
    }

    void send_next_piece(error_code ec) {
        if (phase_ != Phase::sending) return;
        if (ec) return on_sent(ec);
        // An empty chunk would end the answer: empty pieces are passed over.
        bool more = false;
        try {
            while ((more = pieces_(piece_)) && piece_.empty()) {
            }
        } catch (const std::exception&) {
            // The head has gone: all that can be said now is that the
            // answer is cut off, by closing without its last chunk.
            return close();
        }
        if (!more) {
            return asio::async_write(
                socket_, http::make_chunk_last(),
                [self = shared_from_this()](error_code done, std::size_t) { self->on_sent(done); });
        }
        asio::async_write(socket_, http::make_chunk(asio::buffer(piece_)),
                          [self = shared_from_this()](error_code sent, std::size_t) {
                              self->send_next_piece(sent);
                          });
    }

    void on_sent(error_code ec) {
        if (phase_ != Phase::sending) return;
        pieces_ = nullptr;
        piece_ = std::string();
        serializer_.reset();
        response_.reset();
        if (ec) return close();
        if (unread_body_) return linger();
        if (!keep_alive_) return close();
        wait_for_request();
    }

    // Closing a socket with unread bytes resets the connection, and a reset
    // can reach the client before it has read the answer. So the sending
    // side is shut, and what still arrives is read and dropped until the
    // client closes or the linger time is over.
    void linger() {
        set_phase(Phase::lingering);
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        buffer_.shrink_to_fit();
        arm(loop_.limits.linger);
        drain();
    }

    void drain() {
        socket_.async_read_some(asio::buffer(loop_.scratch),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    if (self->phase_ != Phase::lingering) return;
                                    if (ec) return self->close();
                                    self->drain();
                                });
    }

    Loop& loop_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    unsigned generation_ = 0;
    Phase phase_ = Phase::idle;
    Clock::time_point phase_since_ = Clock::now();
    // The part of the body budget this connection holds.
    std::uint64_t reserved_ = 0;
    const bool peer_allowed_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    // An answer being sent in pieces, and the piece being sent.
    AnswerPieces pieces_;
    std::string piece_;
    unsigned version_ = 11;
    bool keep_alive_ = false;
    bool head_only_ = false;
    bool unread_body_ = false;
};

// --- accepting

void Loop::accept() {
    acceptor.async_wait(tcp::acceptor::wait_read, [this](error_code ec) {
        if (ec || !acceptor.is_open()) return;
        // A few at a time, then the loop serves the others again.
        for (int i = 0; i < 64; ++i) {
            // Accepted here rather than by Asio so that the descriptor is
            // close-on-exec from its first moment: editors and terminals
            // started meanwhile must not inherit connections.
            const int fd =
                ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                admit(fd);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: make room and wait a moment,
                // since the waiting connection would wake the loop at once.
                evict_one();
                accept_pause.expires_after(std::chrono::milliseconds(50));
                accept_pause.async_wait([this](error_code error) {
                    if (!error) accept();
                });
                return;
            }
            break;  // nothing more waiting
        }
        accept();
    });
}

void Loop::admit(int accepted) {
    UniqueFd fd(accepted);
    // Every connection in the middle of a request: no room.
    if (connections.size() >= cap.load(std::memory_order_relaxed) && !evict_one()) return;
    const int yes = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    bool allowed = true;
    if (peer_check) {
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t local_size = sizeof local;
        socklen_t remote_size = sizeof remote;
        if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            ::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0 ||
            remote.sin_family != AF_INET) {
            return;  // already gone
        }
        allowed = peer_check(
            {local.sin_addr.s_addr, local.sin_port, remote.sin_addr.s_addr, remote.sin_port});
    }

    tcp::socket socket(io);
    error_code ec;
    socket.assign(tcp::v4(), fd.get(), ec);
    if (ec) return;
    fd.release();  // the socket owns it now
    auto connection = std::make_shared<Connection>(*this, std::move(socket), allowed);
    connections.push_back(connection);
    connection->position = std::prev(connections.end());
    connection->start();
}

// Closes one connection to make room: one of another user's, else one that
// is only finishing, else the one idle longest, else the oldest still sending its head, else the
// one that has sent least of its body (a client holding slots by dripping bodies is closed before
// one that is uploading). A request being answered is never cut off.
bool Loop::evict_one() {
    // A connection of another user is only ever refused: it goes first.
    for (const auto& connection : connections) {
        if (!connection->peer_allowed() && connection->phase() != Phase::answering &&
            connection->phase() != Phase::sending) {
            connection->close();
            return true;
        }
    }
    for (const Phase phase : {Phase::lingering, Phase::idle, Phase::head}) {
        Connection* oldest = nullptr;
        for (const auto& connection : connections) {
            if (connection->phase() != phase) continue;
            if (!oldest || connection->phase_since() < oldest->phase_since()) {
                oldest = connection.get();
            }
        }
        if (oldest) {
            oldest->close();
            return true;
        }
    }
    Connection* least = nullptr;
    for (const auto& connection : connections) {
        if (connection->phase() != Phase::body) continue;
        if (!least || connection->body_progress() < least->body_progress()) {
            least = connection.get();
        }
    }
    if (!least) return false;
    least->close();
    return true;
}

bool Loop::reserve(std::uint64_t bytes) {
    const auto now = Clock::now();
    while (reserved + bytes > limits.body_budget) {
        // The slowest body that has had its grace makes room.
        Connection* slowest = nullptr;
        double slowest_rate = 0;
        for (const auto& connection : connections) {
            if (!connection->past_body_grace(now)) continue;
            const double rate = connection->body_rate(now);
            if (!slowest || rate < slowest_rate) {
                slowest = connection.get();
                slowest_rate = rate;
            }
        }
        if (!slowest) return false;
        slowest->close();
    }
    reserved += bytes;
    return true;
}

void Loop::release(std::uint64_t bytes) { reserved -= std::min(reserved, bytes); }

void Loop::sweep() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Connection>> slow;
    for (const auto& connection : connections) {
        if (connection->body_too_slow(now)) slow.push_back(connection);
    }
    for (const auto& connection : slow) connection->close();
    sweep_timer.expires_after(kSweepInterval);
    sweep_timer.async_wait([this](error_code ec) {
        if (!ec) sweep();
    });
}

void Loop::close_all() {
    while (!connections.empty()) connections.front()->close();
}

// How many connections fit in the descriptors this process may open.
std::size_t connection_cap(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    const rlim_t usable = limit.rlim_cur > 2 * kReservedDescriptors
                              ? limit.rlim_cur - kReservedDescriptors
                              : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(usable));
}

}  // namespace

struct HttpServer::Impl {
    Impl(Handler handler, HttpLimits limits, PeerCheck check, QuickCheck quick,
         HeadCheck head_check, WriterCheck writes)
        : loop(std::move(handler), limits, std::move(check), std::move(quick),
               std::move(head_check), std::move(writes)) {}
    Loop loop;
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, PeerCheck peer_check, QuickCheck quick,
                       HeadCheck head_check, WriterCheck writes)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, std::move(peer_check),
                                   std::move(quick), std::move(head_check), std::move(writes))) {}

HttpServer::~HttpServer() {
    // Connections first: their sockets belong to the loop's io_context.
    impl_->loop.workers.stop();
    impl_->loop.writers.stop();
    impl_->loop.close_all();
}

Status HttpServer::bind(const std::string& host, int port) {
    Loop& loop = impl_->loop;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        return fail(system_error_text(EINVAL));
    }
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return fail(last_system_error_text());
    // Address reuse keeps restarts quick; port sharing (SO_REUSEPORT) is
    // never set, so a port held by anyone stays taken and a second instance
    // goes to the fall-back port instead of silently splitting connections.
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        return fail(last_system_error_text());
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size);

    error_code ec;
    if (loop.acceptor.is_open()) loop.acceptor.close(ec);
    loop.acceptor.assign(tcp::v4(), fd.get(), ec);
    if (ec) return fail(system_error_text(ec.value()));
    fd.release();  // the acceptor owns it now
    loop.port = ntohs(bound.sin_port);
    return ok_status();
}

int HttpServer::port() const { return impl_->loop.port; }

Status HttpServer::run() {
    Loop& loop = impl_->loop;
    if (!loop.acceptor.is_open()) return ok_status();
    loop.cap = connection_cap(loop.limits.max_connections);
    unsigned workers = loop.limits.workers;
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    loop.workers.start(workers);
    if (loop.writes) loop.writers.start(std::max(1u, loop.limits.writer_workers));

    loop.accept();
    loop.sweep();
    while (true) {
        try {
            loop.io.run();
            break;
        } catch (const std::exception&) {
            // A handler ran out of memory; the loop itself goes on.
        }
    }
    loop.workers.stop();
    loop.writers.stop();
    error_code ignored;
    loop.acceptor.close(ignored);
    loop.close_all();
    return ok_status();
}

void HttpServer::stop() { impl_->loop.io.stop(); }

}  // namespace orvik::mcp
