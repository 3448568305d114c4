#pragma once

// One JSON-RPC request in, one response out: "initialize", "ping",
// "tools/list" and "tools/call", and the envelopes tool answers travel in.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mcp/app_handle.hpp"

namespace orvik::mcp {

inline constexpr const char* kProtocolVersion = "2025-06-18";
inline constexpr const char* kServerVersion = "1.0.0";
extern const char* const kInstructions;

nlohmann::json handle_json_rpc(const nlohmann::json& request, const AppHandle& app);

nlohmann::json rpc_result(const nlohmann::json& id, nlohmann::json result);
nlohmann::json rpc_error(const nlohmann::json& id, int code, const std::string& message);
nlohmann::json tool_result(nlohmann::json value);
nlohmann::json tool_error(const std::string& message);

nlohmann::json initialize_result();

// The compact response text for a request, when it can be written without
// building the answer as a tree first: "tools/list", whose answer never
// changes, is served from its text made once, and a successful
// list_projects call is written straight from the records. Otherwise
// nothing, and handle_json_rpc answers.
std::optional<std::string> prepared_response_text(const nlohmann::json& request,
                                                  const AppHandle& app);

}  // namespace orvik::mcp
