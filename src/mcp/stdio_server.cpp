#include "mcp/stdio_server.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "mcp/http.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/protocol.hpp"
#include "mcp/worker_pool.hpp"

namespace orvik::mcp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadPiece = 64 * 1024;

// Everything the reading thread and the answering threads share.
class StdioSession {
public:
    StdioSession(int output, const AppHandle& app, const StdioLimits& limits, StdioOutput& control)
        : output_(output), app_(app), limits_(limits), control_(control) {}

    // Answers one line, on this thread or a worker's.
    void take(std::string line, Clock::time_point received) {
        if (!may_call_a_tool(line)) {
            answer(line, received);
            return;
        }
        wait_for_room(line.size());
        WorkerPool& pool = may_change_the_catalogue(line) ? writers_ : readers_;
        pool.submit([this, line = std::move(line), received] {
            answer(line, received);
            finished(line.size());
        });
    }

    void refuse(int code, const std::string& message) {
        write_line(response_text(rpc_error(nullptr, code, message), "null"));
    }

    void start() {
        readers_.start(limits_.readers);
        writers_.start(1);
    }

    // Waits until every line taken has been answered.
    void drain() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return in_flight_ == 0; });
    }

    bool output_closed() const { return control_.closed(); }

private:
    void answer(std::string_view line, Clock::time_point received) {
        std::string revision;
        {
            std::lock_guard lock(mutex_);
            revision = revision_;
        }
        MessageAnswer answered = answer_message(line, revision, app_, received);
        if (answered.initialized) {
            std::lock_guard lock(mutex_);
            revision_ = *answered.initialized;
        }
        if (answered.text) write_line(*answered.text);
    }

    void wait_for_room(std::size_t bytes) {
        std::unique_lock lock(mutex_);
        // One line alone may always go, whatever its size.
        room_.wait(lock, [&] { return in_flight_ == 0 || in_flight_ + bytes <= limits_.budget; });
        in_flight_ += bytes;
        ++jobs_;
    }

    void finished(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            in_flight_ -= bytes;
            --jobs_;
            if (jobs_ == 0) in_flight_ = 0;
        }
        room_.notify_all();
    }

    void write_line(const std::string& text) { control_.write_line(output_, text); }

    int output_;
    const AppHandle& app_;
    StdioLimits limits_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::uint64_t in_flight_ = 0;
    std::size_t jobs_ = 0;
    // Until an initialize says otherwise, the revision HTTP assumes.
    std::string revision_{kAssumedRevision};
    StdioOutput& control_;
    WorkerPool readers_;
    WorkerPool writers_;
};

// Waits until `fd` is ready for `events` (or has hung up, which the next read
// or write then reports); false when it cannot be waited on.
bool wait_until_ready(int fd, short events) {
    while (true) {
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, -1);
        if (n > 0) return (ready.revents & POLLNVAL) == 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

bool StdioOutput::write_line(int fd, const std::string& text) {
    // One message, then a line break; answers of several threads never mix.
    std::lock_guard lock(writing_);
    if (closed_) return false;
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An output the client left non-blocking is full, not gone: wait
            // until it takes more.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(fd, POLLOUT)) {
                continue;
            }
            closed_ = true;  // the client has gone
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool StdioOutput::close(std::chrono::milliseconds wait) {
    std::unique_lock lock(writing_, std::defer_lock);
    const bool finished = lock.try_lock_for(wait);
    closed_ = true;
    return finished;
}

StdioLimits default_stdio_limits() { return StdioLimits{kMaxBodyBytes, kBodyBudgetBytes, 2}; }

void serve_stdio(int input, int output, const AppHandle& app, const StdioLimits& limits,
                 StdioOutput* control) {
    StdioOutput own;
    StdioSession session(output, app, limits, control ? *control : own);
    session.start();
    std::string pending;
    // A line longer than the limit is skipped to its end, then refused.
    bool skipping = false;
    std::string piece(kReadPiece, '\0');
    while (!session.output_closed()) {
        const ssize_t n = ::read(input, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        // An input the client left non-blocking has nothing yet; it has not ended.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_until_ready(input, POLLIN)) continue;
            break;
        }
        if (n <= 0) break;
        std::string_view arrived(piece.data(), static_cast<std::size_t>(n));
        while (!arrived.empty()) {
            const auto end = arrived.find('\n');
            const std::string_view part = arrived.substr(0, end);
            if (!skipping) pending.append(part);
            if (!skipping && pending.size() > limits.max_message) {
                skipping = true;
                pending.clear();
                pending.shrink_to_fit();
            }
            if (end == std::string_view::npos) break;
            arrived.remove_prefix(end + 1);
            if (skipping) {
                skipping = false;
                session.refuse(-32600, "Request body too large: the limit is " +
                                           std::to_string(limits.max_message) + " bytes");
                continue;
            }
            if (!pending.empty() && pending.back() == '\r') pending.pop_back();
            if (!is_blank(pending)) session.take(std::move(pending), Clock::now());
            pending = std::string();
        }
    }
    // A last message without its line break still counts.
    if (!skipping && !is_blank(pending) && !session.output_closed()) {
        session.take(std::move(pending), Clock::now());
    }
    session.drain();
}

}  // namespace orvik::mcp
