#pragma once

// MCP over standard input and output: one JSON-RPC message per line each
// way, as the protocol's stdio transport has it, with the same tools, texts
// and rules as the HTTP endpoint. Nothing but messages is written to the
// output; what the program has to say goes to standard error.

#include <cstdint>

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

// Serves the messages read from `input` until it ends (or `output` can no
// longer be written), answering on `output`; every answer is written before
// it returns.
void serve_stdio(int input, int output, const AppHandle& app,
                 const StdioLimits& limits = default_stdio_limits());

}  // namespace orvik::mcp
