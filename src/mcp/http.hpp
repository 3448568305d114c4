#pragma once

// The agent server's HTTP layer, kept apart from the HTTP library so that
// requests can be answered and tested in process.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mcp/app_handle.hpp"
#include "mcp/sessions.hpp"
#include "mcp/tool_views.hpp"

namespace orvik::mcp {

// Larger request bodies are answered with 413 before they are read.
inline constexpr std::uint64_t kMaxBodyBytes = 4 * 1024 * 1024;
// All request bodies being received or answered at once take at most this
// much memory; a request that would go beyond it is answered with 503.
inline constexpr std::uint64_t kBodyBudgetBytes = 64 * 1024 * 1024;

// An answer made in pieces is sent whole when it ends within this many
// bytes, and in pieces past it.
inline constexpr std::size_t kWholeAnswerBytes = 4 * 1024 * 1024;

struct HttpRequest {
    std::string method;
    // The request target exactly as sent: path and query, not decoded.
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Whether the process at the other end of the connection runs as the
    // same user as this one (or as root), as far as the kernel could tell.
    bool peer_allowed = true;
    // The body was longer than kMaxBodyBytes and was left unread.
    bool body_too_large = false;
    // The server can send an answer in pieces as it is made (HTTP/1.1's
    // chunked transfer): a long answer then comes as HttpResponse::pieces.
    bool takes_pieces = false;
    // When the request had arrived whole; tool calls that wait for the
    // writer lock count from here. The epoch means "now".
    std::chrono::steady_clock::time_point received{};
};

struct HttpResponse {
    int status = 200;
    std::string body;
    // Header fields in the order they are sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, the body instead: made and sent a piece at a time.
    AnswerPieces pieces;

    std::string header(const std::string& name) const;
};

HttpResponse response(int status, std::string body, const std::string& content_type);
HttpResponse json_response(int status, const nlohmann::json& value);

// The answer a request gets from its head alone, before any body is read:
// a process of another user, a foreign Origin or Host, a body over the
// limit, a preflight. Nothing when the request must be read whole.
std::optional<HttpResponse> answer_from_head(const HttpRequest& head);

// What the server answers when the bodies in flight already take their
// whole budget.
HttpResponse busy_response();

// Answers one request for a server bound on `port`, whose MCP sessions are
// `sessions`.
HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port,
                            McpSessions& sessions);
// The same, with sessions kept for the whole process.
HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port);

// Whether answering the request certainly calls no tool and reads no
// configuration: anything but a POST to /mcp, a refused one, or a small body
// in which no JSON text can spell "tools/call" (the method name written
// out, or any escape that could hide it).
bool answers_without_tools(const HttpRequest& request);

// Whether answering the request may change the catalogue: such requests
// queue apart from the others, so that a writer waiting for the writer lock
// never holds up a reader.
bool may_change_catalogue(const HttpRequest& request);

bool is_allowed_origin(const std::string& origin);

// "localhost", "127.0.0.1" or "[::1]", each optionally followed by ":" and a
// port number; the name compared without regard to ASCII case.
bool is_loopback_host(const std::string& host);

}  // namespace orvik::mcp
