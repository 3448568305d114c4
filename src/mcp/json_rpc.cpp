/*
 * Answers one parsed JSON-RPC request by either of two routes. handle_json_rpc builds the response
 * as a json tree, which response_text can write out with the id text it is given. The prepared
 * functions skip that tree for tools/list and for list_projects calls, and return nothing for
 * whatever they do not cover, so that the caller can fall back to handle_json_rpc. The
 * hand-written envelopes keep json's sorted member order, so both routes lay out a response alike.
 * Protocol faults become error objects, while a failing tool still gives a result, marked isError.
 */
#include "mcp/json_rpc.hpp"

#include "mcp/protocol.hpp"
#include "mcp/tools.hpp"

namespace orvik::mcp {

using nlohmann::json;

const char* const kInstructions =
    "Use list_projects to inspect Orvik projects, get_project for detailed launch metadata, "
    "list_categories and list_editors to discover available metadata, create_project to add an "
    "Orvik project card, update_project to edit an existing card, delete_project to remove one, "
    "and create_category/update_category/delete_category/move_project_to_category to organize "
    "project categories. When the user has allowed it in Orvik, start_run starts a project's "
    "launch preset in Orvik's run panel, read_run_output reads what it printed, list_runs lists "
    "the runs and stop_run stops one. For create_project, path is required. If the user only gives "
    "a local "
    "path, infer the project name from the path and create with defaults, or ask the user to "
    "optionally provide description, category, editor, and commands when richer metadata is "
    "useful.";

json rpc_result(const json& id, json result) {
    // Built member by member so that a large result is moved, not copied.
    json out = json::object();
    out["id"] = id;
    out["jsonrpc"] = "2.0";
    out["result"] = std::move(result);
    return out;
}

// For id 7, code -32601 and "Method not found" this gives
// {"error":{"code":-32601,"message":"Method not found"},"id":7,"jsonrpc":"2.0"}.
json rpc_error(const json& id, int code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

json tool_result(json value) {
    // Text and structured content come from the same value, so they agree.
    json text = json::object();
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw and lose the whole answer.
    text["text"] = value.dump(2, ' ', false, json::error_handler_t::replace);
    text["type"] = "text";
    json out = json::object();
    out["content"] = json::array();
    out["content"].push_back(std::move(text));
    out["isError"] = false;
    // Moved only now, because the text above is dumped from the same value.
    out["structuredContent"] = std::move(value);
    return out;
}

// The array is spelled out because plain nested braces leave json to infer array or object from
// their shape, and content has to be a list even with one entry.
json tool_error(const std::string& message) {
    return {{"content", json::array({{{"text", message}, {"type", "text"}}})}, {"isError", true}};
}

json initialize_result(const std::string& revision) {
    return {{"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"instructions", kInstructions},
            {"protocolVersion", revision},
            {"serverInfo", {{"name", "ORVIK MCP"}, {"version", kServerVersion}}}};
}

// The id text is copied in without quoting or escaping, so it must already be valid JSON: 7, or
// "a" with its quotes. An empty result with id text 7 gives {"id":7,"jsonrpc":"2.0","result":{}}.
std::string response_text(const json& response, std::string_view id_text) {
    // The members in the order json writes them (its keys are sorted):
    // "error", "id", "jsonrpc", "result".
    const auto dump = [](const json& value) {
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    std::string out = "{";
    // The error brings its own trailing comma and the result further down its own leading one, so
    // the text stays well formed with either of them present.
    if (const auto error = response.find("error"); error != response.end()) {
        out += "\"error\":";
        out += dump(*error);
        out += ',';
    }
    out += "\"id\":";
    out += id_text;
    out += ",\"jsonrpc\":\"2.0\"";
    if (const auto result = response.find("result"); result != response.end()) {
        out += ",\"result\":";
        out += dump(*result);
    }
    out += '}';
    return out;
}

namespace {

// A request without an id yields the text null, matching the null id that handle_json_rpc uses.
std::string id_text_of(const json& request) {
    const auto id = request.find("id");
    return id == request.end() ? "null" : id->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string envelope_text(std::string_view id_text, const std::string& result) {
    std::string out;
    // The fixed parts of the envelope take 33 characters, so 40 on top of the id and the result
    // avoids a second allocation.
    out.reserve(result.size() + id_text.size() + 40);
    out += "{\"id\":";
    out += id_text;
    out += ",\"jsonrpc\":\"2.0\",\"result\":";
    out += result;
    out += '}';
    return out;
}

// Accepts arguments that are absent, null or an object, the same shapes handle_json_rpc lets
// through. Any other shape is declined here and gets its -32602 error there.
bool is_list_projects_call(const json& request) {
    const auto params = request.find("params");
    if (params == request.end() || !params->is_object()) return false;
    const auto name = params->find("name");
    const auto arguments = params->find("arguments");
    return name != params->end() && name->is_string() && *name == "list_projects" &&
           (arguments == params->end() || arguments->is_object() || arguments->is_null());
}

}  // namespace

std::optional<std::string> prepared_response_text(const json& request, const AppHandle& app) {
    return prepared_response_text(request, id_text_of(request), app);
}

std::optional<std::string> prepared_response_text(const json& request, std::string_view id,
                                                  const AppHandle& app) {
    const auto method = request.find("method");
    // Malformed requests are declined rather than answered, which leaves the wording of errors to
    // handle_json_rpc alone.
    if (method == request.end() || !method->is_string()) return std::nullopt;
    if (const auto params = request.find("params");
        params != request.end() && !params->is_object()) {
        return std::nullopt;
    }

    // The first caller initialises the static text while concurrent callers wait for it; after
    // that only the envelope with the id is built per request.
    if (*method == "tools/list") {
        // The catalogue is constant, so its text is made once.
        static const std::string result =
            json{{"tools", tools()}}.dump(-1, ' ', false, json::error_handler_t::replace);
        return envelope_text(id, result);
    }
    if (auto pieces = prepared_response_pieces(request, id, app)) return whole_answer(*pieces);
    return std::nullopt;
}

std::optional<AnswerPieces> prepared_response_pieces(const json& request, std::string_view id,
                                                     const AppHandle& app) {
    const auto method = request.find("method");
    // Comparing a json value with a string literal is simply unequal when the value is not a
    // string, so the method needs no type check first.
    if (method == request.end() || *method != "tools/call" || !is_list_projects_call(request)) {
        return std::nullopt;
    }
    auto answer = list_projects_answer(app, std::string(id));
    // A failed listing is dropped here, so the fallback to handle_json_rpc makes the call again
    // and reports the failure as a tool error.
    if (!answer) return std::nullopt;
    return std::move(answer).value();
}

json handle_json_rpc(const json& request, const AppHandle& app,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
    // The presence test comes first because operator[] on a const json object must not be given a
    // missing key.
    const json id = request.contains("id") ? request["id"] : json(nullptr);
    const auto method = request.find("method");
    if (method == request.end()) return rpc_error(id, -32600, "Invalid Request: method is missing");
    if (!method->is_string()) {
        return rpc_error(id, -32600, "Invalid Request: method must be a string");
    }
    // A reference into the request, not a copy. get_ref throws on a type mismatch, so it has to
    // follow the string check above.
    const std::string& name = method->get_ref<const std::string&>();
    // MCP's params are always named: an object, or nothing at all.
    const auto params = request.find("params");
    if (params != request.end() && !params->is_object()) {
        return rpc_error(id, -32602, "Invalid params: params must be an object");
    }

    if (name == "initialize") {
        const json* asked = nullptr;
        if (params != request.end()) {
            if (auto version = params->find("protocolVersion"); version != params->end()) {
                asked = &*version;
            }
        }
        // A client that names no protocolVersion is negotiated for with a null value.
        return rpc_result(id, initialize_result(negotiate_revision(asked ? *asked : json())));
    }
    // Clients keep a connection alive with ping and drop a peer that does not
    // answer it; the answer carries nothing.
    if (name == "ping") return rpc_result(id, json::object());
    if (name == "tools/list") return rpc_result(id, {{"tools", tools()}});
    if (name == "tools/call") {
        // Unlike the methods above, tools/call cannot do without params. An absent name is still
        // passed on to call_tool as an empty string; only a name of the wrong type is refused
        // here.
        if (params == request.end()) return rpc_error(id, -32602, "Missing params");
        std::string tool;
        if (auto n = params->find("name"); n != params->end()) {
            if (!n->is_string())
                return rpc_error(id, -32602, "Invalid params: name must be a string");
            tool = n->get<std::string>();
        }
        json arguments = json::object();
        // A null arguments member counts as absent, so the tool receives an empty object in both
        // cases.
        if (auto a = params->find("arguments"); a != params->end() && !a->is_null()) {
            if (!a->is_object()) {
                return rpc_error(id, -32602, "Invalid params: arguments must be an object");
            }
            arguments = *a;
        }
        // The deadline matters to this branch alone. A tool's failure is wrapped by tool_error and
        // sent as a result, so the client sees a completed JSON-RPC exchange whose isError is
        // true.
        auto outcome = call_tool(app, tool, arguments, deadline);
        return rpc_result(id,
                          outcome.ok() ? std::move(outcome).value() : tool_error(outcome.error()));
    }
    return rpc_error(id, -32601, "Method not found");
}

}  // namespace orvik::mcp
