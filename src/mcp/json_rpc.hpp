#pragma once

// One JSON-RPC request in, one response out: "initialize", "ping",
// "tools/list" and "tools/call", and the envelopes tool answers travel in.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/app_handle.hpp"
#include "mcp/tool_views.hpp"

namespace orvik::mcp {

inline constexpr const char* kServerVersion = "1.0.0";
extern const char* const kInstructions;

// Answers one request object (one with an id). A method that is missing or
// not a string is an invalid request (-32600); params that are not an object,
// or a tools/call whose name is not a string or whose arguments are not an
// object, are invalid params (-32602). A tool that changes the catalogue
// waits for the writer lock until `deadline`.
nlohmann::json handle_json_rpc(
    const nlohmann::json& request, const AppHandle& app,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

nlohmann::json rpc_result(const nlohmann::json& id, nlohmann::json result);
nlohmann::json rpc_error(const nlohmann::json& id, int code, const std::string& message);
nlohmann::json tool_result(nlohmann::json value);
nlohmann::json tool_error(const std::string& message);

// The answer to initialize, speaking `revision`.
nlohmann::json initialize_result(const std::string& revision);

// The text of a response made by rpc_result, rpc_error or handle_json_rpc,
// with its id written as `id_text` (the id exactly as the request wrote it)
// in place of the one it holds.
std::string response_text(const nlohmann::json& response, std::string_view id_text);

// The compact response text for a request, when it can be written without
// building the answer as a tree first: "tools/list", whose answer never
// changes, is served from its text made once, and a successful
// list_projects call is written straight from the records. Otherwise
// nothing, and handle_json_rpc answers.
std::optional<std::string> prepared_response_text(const nlohmann::json& request,
                                                  const AppHandle& app);
// The same, with the id written as `id_text`.
std::optional<std::string> prepared_response_text(const nlohmann::json& request,
                                                  std::string_view id_text, const AppHandle& app);
// The prepared answer of a successful list_projects call in pieces, to be
// sent as it is made; nothing for any other request.
std::optional<AnswerPieces> prepared_response_pieces(const nlohmann::json& request,
                                                     std::string_view id_text,
                                                     const AppHandle& app);

}  // namespace orvik::mcp
