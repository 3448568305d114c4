#include "mcp/http.hpp"

#include <strings.h>

#include "lib/config_store.hpp"
#include "lib/json_text.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/mcp_server.hpp"

namespace orvik::mcp {

using nlohmann::json;

namespace {

bool equals_ignoring_ascii_case(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

bool is_decimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_ascii_case(key, name.c_str())) return value;
    }
    return {};
}

HttpResponse response(int status, std::string body, const std::string& content_type) {
    HttpResponse out;
    out.status = status;
    out.body = std::move(body);
    out.headers = {{"Content-Type", content_type},
                   {"Access-Control-Allow-Origin", "http://localhost"},
                   {"Access-Control-Allow-Methods", "POST, GET, OPTIONS"},
                   {"Access-Control-Allow-Headers", "Content-Type, Accept, MCP-Protocol-Version"}};
    return out;
}

HttpResponse json_response(int status, const json& value) {
    // Keys come out in ascending byte order: json keeps its members sorted.
    return response(status, value.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json");
}

bool is_allowed_origin(const std::string& origin) {
    static const char* const kAllowed[] = {"http://localhost", "http://127.0.0.1",
                                           "https://localhost", "https://127.0.0.1", kWindowOrigin};
    for (const char* allowed : kAllowed) {
        const std::string base = allowed;
        if (origin == base) return true;
        if (origin.size() > base.size() + 1 && origin.compare(0, base.size(), base) == 0 &&
            origin[base.size()] == ':' && is_decimal(origin.substr(base.size() + 1))) {
            return true;
        }
    }
    return false;
}

HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port) {
    if (request.method == "OPTIONS") return response(204, "", "text/plain");

    for (const auto& [name, value] : request.headers) {
        if (!equals_ignoring_ascii_case(name, "Origin")) continue;
        if (is_allowed_origin(value)) break;
        return json_response(403, {{"error", {{"code", -32000}, {"message", "Forbidden origin"}}},
                                   {"jsonrpc", "2.0"}});
    }

    if (request.method == "POST" && request.target == "/mcp") {
        if (!is_valid_utf8(request.body)) {
            return json_response(400,
                                 rpc_error(nullptr, -32700, "stream did not contain valid UTF-8"));
        }
        auto message = parse_json_text(request.body);
        if (!message) return json_response(400, rpc_error(nullptr, -32700, message.error()));
        if (message->is_object() && message->contains("id")) {
            if (auto prepared = prepared_response_text(message.value(), app)) {
                return response(200, std::move(*prepared), "application/json");
            }
            return json_response(200, handle_json_rpc(message.value(), app));
        }
        // Notifications and batches are accepted and not acted upon.
        return response(202, "", "text/plain");
    }
    if (request.method == "GET" && request.target == "/mcp") {
        return json_response(405, {{"error", "SSE is not implemented"}});
    }
    if (request.method == "GET" && request.target == "/health") {
        return json_response(200, {{"address", mcp_address(port)},
                                   {"available", true},
                                   {"name", kDisplayName},
                                   {"url", mcp_url(port)}});
    }
    if (request.method == "GET" && request.target == "/") {
        return json_response(200, {{"available", true},
                                   {"configJson", mcp_config_json(port)},
                                   {"name", kDisplayName},
                                   {"url", mcp_url(port)}});
    }
    return json_response(404, {{"error", "Not found"}});
}

}  // namespace orvik::mcp
