#pragma once

// MCP over standard input and output: one JSON-RPC message per line each
// way, as the protocol's stdio transport has it, with the same tools, texts
// and rules as the HTTP endpoint. Nothing but messages is written to the
// output; what the program has to say goes to standard error.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "mcp/app_handle.hpp"

namespace orvik::mcp {

struct StdioLimits {
    // A longer line is answered with an error and skipped to its end.
    std::uint64_t max_message;
    // Lines being answered together take at most this much memory; reading
    // waits until answers make room.
    std::uint64_t budget;
    // Threads that answer tool calls that only read; those that may change
    // the catalogue queue on a thread of their own.
    unsigned readers = 2;
};
StdioLimits default_stdio_limits();

// Lets another thread stop the answers of a serve_stdio: a program told to
// stop finishes the line being written (or abandons it after a bounded
// wait), and writes no other after it, so that the client never reads half
// a message followed by another.
class StdioOutput {
public:
    // Writes one message and its line break; false once the output is
    // closed (stopped, or the client has gone).
    bool write_line(int fd, const std::string& text);
    // No line is begun after this; the one being written is waited for at
    // most `wait`. Answers whether it finished (or none was being written).
    bool close(std::chrono::milliseconds wait);
    bool closed() const { return closed_.load(); }

private:
    std::timed_mutex writing_;
    std::atomic<bool> closed_{false};
};

// Serves the messages read from `input` until it ends (or `output` can no
// longer be written), answering on `output`; every answer is written before
// it returns. `control`, when given, is how another thread stops the answers.
void serve_stdio(int input, int output, const AppHandle& app,
                 const StdioLimits& limits = default_stdio_limits(),
                 StdioOutput* control = nullptr);

}  // namespace orvik::mcp
