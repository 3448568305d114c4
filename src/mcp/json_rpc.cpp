#include "mcp/json_rpc.hpp"

#include "mcp/tool_catalogue.hpp"
#include "mcp/tools.hpp"

namespace orvik::mcp {

using nlohmann::json;

const char* const kInstructions =
    "Use list_projects to inspect Orvik projects, get_project for detailed launch metadata, "
    "list_categories and list_editors to discover available metadata, create_project to add a "
    "Orvik project card, update_project to edit an existing card, delete_project to remove one, "
    "and create_category/update_category/delete_category/move_project_to_category to organize "
    "project categories. For create_project, path is required. If the user only gives a local "
    "path, infer the project name from the path and create with defaults, or ask the user to "
    "optionally provide description, category, editor, and commands when richer metadata is "
    "useful.";

json rpc_result(const json& id, json result) {
    return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

json rpc_error(const json& id, int code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

json tool_result(const json& value) {
    // Text and structured content come from the same value, so they agree.
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
    return {{"content", json::array({{{"text", text}, {"type", "text"}}})},
            {"isError", false},
            {"structuredContent", value}};
}

json tool_error(const std::string& message) {
    return {{"content", json::array({{{"text", message}, {"type", "text"}}})}, {"isError", true}};
}

json initialize_result() {
    return {{"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"instructions", kInstructions},
            {"protocolVersion", kProtocolVersion},
            {"serverInfo", {{"name", "ORVIK MCP"}, {"version", kServerVersion}}}};
}

json handle_json_rpc(const json& request, const AppHandle& app) {
    const json id = request.contains("id") ? request["id"] : json(nullptr);
    const auto method = request.find("method");
    const std::string name =
        method != request.end() && method->is_string() ? method->get<std::string>() : "";
    const bool known = method != request.end() && method->is_string();

    if (known && name == "initialize") return rpc_result(id, initialize_result());
    if (known && name == "tools/list") return rpc_result(id, {{"tools", tools()}});
    if (known && name == "tools/call") {
        const auto params = request.find("params");
        if (params == request.end()) return rpc_error(id, -32602, "Missing params");
        std::string tool;
        json arguments = json::object();
        if (params->is_object()) {
            if (auto n = params->find("name"); n != params->end() && n->is_string()) {
                tool = n->get<std::string>();
            }
            if (auto a = params->find("arguments"); a != params->end()) arguments = *a;
        }
        auto outcome = call_tool(app, tool, arguments);
        return rpc_result(id,
                          outcome.ok() ? std::move(outcome).value() : tool_error(outcome.error()));
    }
    return rpc_error(id, -32601, "Method not found");
}

}  // namespace orvik::mcp
