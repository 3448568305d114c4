#include "mcp/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include "lib/base/json_text.hpp"
#include "lib/base/text.hpp"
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

HttpResponse forbidden(const char* message) {
    return json_response(403,
                         {{"error", {{"code", -32000}, {"message", message}}}, {"jsonrpc", "2.0"}});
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

bool is_loopback_host(const std::string& host) {
    std::string name;
    std::string rest;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
        in6_addr address{};
        if (::inet_pton(AF_INET6, name.c_str(), &address) != 1 || !IN6_IS_ADDR_LOOPBACK(&address)) {
            return false;
        }
    } else {
        const auto colon = host.find(':');
        name = host.substr(0, colon);
        if (colon != std::string::npos) rest = host.substr(colon);
        if (name != "127.0.0.1" && !equals_ignoring_ascii_case(name, "localhost")) return false;
    }
    return rest.empty() || (rest.front() == ':' && is_decimal(rest.substr(1)));
}

bool answers_without_tools(const HttpRequest& request) {
    // Parsing a body this small takes microseconds.
    constexpr std::size_t kQuickBody = 16 * 1024;
    if (!request.peer_allowed || request.body_too_large) return true;
    if (request.method != "POST" || request.target != "/mcp") return true;
    return request.body.size() <= kQuickBody &&
           request.body.find("tools/call") == std::string::npos &&
           request.body.find('\\') == std::string::npos;
}

HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port) {
    // Whatever it asks: the catalogue a foreign process could change, and
    // the commands it could plant there, are this user's.
    if (!request.peer_allowed) {
        return forbidden("Forbidden user: only processes of the user running Orvik may connect");
    }
    if (request.method == "OPTIONS") return response(204, "", "text/plain");

    // A browser sends exactly one Origin; a request with several was not made
    // by a page of an allowed origin, whatever the first one says.
    int origins = 0;
    for (const auto& [name, value] : request.headers) {
        if (!equals_ignoring_ascii_case(name, "Origin")) continue;
        if (++origins > 1 || !is_allowed_origin(value)) return forbidden("Forbidden origin");
    }
    // A page whose own host name was made to resolve to 127.0.0.1 (DNS
    // rebinding) sends no Origin on simple requests but still names its
    // host here.
    for (const auto& [name, value] : request.headers) {
        if (equals_ignoring_ascii_case(name, "Host") && !is_loopback_host(value)) {
            return forbidden("Forbidden origin");
        }
    }
    if (request.body_too_large) {
        return json_response(413, rpc_error(nullptr, -32600,
                                            "Request body too large: the limit is " +
                                                std::to_string(kMaxBodyBytes) + " bytes"));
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
