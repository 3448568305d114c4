#pragma once

// MCP messages as both transports carry them (an HTTP POST body, a line on
// standard input): JSON-RPC 2.0 requests, notifications and responses, and
// batches of them where the protocol revision in force has batches. What is
// not a message is answered with JSON-RPC's own errors, never dropped; ids
// come back exactly as the client wrote them, whatever their size.

#include <array>
#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/app_handle.hpp"
#include "mcp/tool_views.hpp"

namespace orvik::mcp {

// The protocol revisions this server speaks, newest first.
inline constexpr std::array<std::string_view, 3> kProtocolRevisions = {"2025-06-18", "2025-03-26",
                                                                       "2024-11-05"};
// What a message is taken to speak when nothing says otherwise: an HTTP
// client that sends no MCP-Protocol-Version header predates it.
inline constexpr std::string_view kAssumedRevision = "2025-03-26";

bool is_supported_revision(std::string_view revision);
// The revision a client asked for when this server speaks it, else the newest.
std::string negotiate_revision(const nlohmann::json& requested);
// JSON-RPC batches are part of revision 2025-03-26 only: the one before
// had none, the one after took them out again.
bool revision_allows_batches(std::string_view revision);

// The most JSON values (every scalar, object and array counts) one message
// may hold: its tree is refused while it is being built, before it can take
// more memory than such a message needs.
inline constexpr std::size_t kMaxMessageValues = 50'000;

// A message's text read as JSON, with the text of each request's id as
// written: one entry for a single message, one per element for a batch
// (empty where there is no id).
struct ParsedMessage {
    nlohmann::json tree;
    std::vector<std::string> id_texts;
    // Set when the text is not one: JSON-RPC's error code and the words.
    int error_code = 0;
    std::string error;
};
ParsedMessage parse_message(std::string_view text);

// What a transport sends back for one message.
struct MessageAnswer {
    // The response text; none when the message needs no answer (only
    // notifications or responses).
    std::optional<std::string> text;
    // In place of the text, when the transport takes an answer in pieces
    // (see answer_message): the answer, made as it is sent.
    AnswerPieces pieces;
    // The message as a whole is not one this server takes (not JSON, not a
    // request object, a batch where there are none): HTTP answers it with 400.
    bool refused = false;
    // The revision agreed on, when the message was an initialize request
    // that was answered.
    std::optional<std::string> initialized;
};

// Answers one message in the protocol revision in force. Tool calls that
// change the catalogue give up waiting for the writer lock kWriterLockWait
// after `received`.
// With `in_pieces`, a long answer (list_projects) may come as pieces
// rather than text.
MessageAnswer answer_message(std::string_view text, std::string_view revision, const AppHandle& app,
                             std::chrono::steady_clock::time_point received,
                             bool in_pieces = false);

// Whether answering the text may call a tool: "tools/call" is in it, written
// out or hidden behind an escape.
bool may_call_a_tool(std::string_view text);
// Whether answering the text may change the catalogue: it may call a tool,
// and names one that writes (or could hide one behind an escape).
bool may_change_the_catalogue(std::string_view text);

}  // namespace orvik::mcp
