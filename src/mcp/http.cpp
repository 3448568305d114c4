#include "mcp/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <memory>
#include <string>

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/protocol.hpp"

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

// The value of the first header of that name.
std::optional<std::string> header_value(const HttpRequest& request, const char* name) {
    for (const auto& [key, value] : request.headers) {
        if (equals_ignoring_ascii_case(key, name)) return value;
    }
    return std::nullopt;
}

HttpResponse rpc_failure(int status, int code, const std::string& message) {
    return json_response(status, rpc_error(nullptr, code, message));
}

std::string supported_revisions() {
    std::string out;
    for (const auto revision : kProtocolRevisions) {
        if (!out.empty()) out += ", ";
        out += revision;
    }
    return out;
}

constexpr const char* kSessionHeader = "Mcp-Session-Id";

// The revision a request to /mcp speaks: the one its MCP-Protocol-Version
// header names, else that of its session, else the one clients spoke before
// the header existed. A refusal when it names one this server does not
// speak, or a session it does not know (ended, or never begun).
struct RevisionInForce {
    std::string revision;
    std::optional<HttpResponse> refusal;
};

RevisionInForce revision_in_force(const HttpRequest& request, McpSessions& sessions) {
    RevisionInForce found{std::string(kAssumedRevision), std::nullopt};
    if (auto session = header_value(request, kSessionHeader)) {
        auto revision = sessions.revision_of(*session);
        if (!revision) {
            found.refusal = rpc_failure(404, -32001, "Session not found");
            return found;
        }
        found.revision = *revision;
    }
    if (auto named = header_value(request, "MCP-Protocol-Version")) {
        if (!is_supported_revision(*named)) {
            found.refusal = rpc_failure(400, -32000,
                                        "Bad Request: unsupported MCP-Protocol-Version " + *named +
                                            "; this server speaks " + supported_revisions());
            return found;
        }
        found.revision = *named;
    }
    return found;
}

HttpResponse answer_post(const HttpRequest& request, const AppHandle& app, McpSessions& sessions) {
    auto in_force = revision_in_force(request, sessions);
    if (in_force.refusal) return *in_force.refusal;
    const auto received = request.received == std::chrono::steady_clock::time_point{}
                              ? std::chrono::steady_clock::now()
                              : request.received;
    MessageAnswer answer =
        answer_message(request.body, in_force.revision, app, received, request.takes_pieces);
    if (answer.pieces) {
        // Most answers are made whole here, on the worker, and so many at
        // once; only one that runs past kWholeAnswerBytes goes on in pieces,
        // made on the server's loop as the ones before them are sent.
        std::string made;
        std::string piece;
        bool finished = false;
        while (made.size() < kWholeAnswerBytes) {
            if (!answer.pieces(piece)) {
                finished = true;
                break;
            }
            if (made.empty()) {
                made.swap(piece);
                continue;
            }
            // An answer of more than one piece is large: room for the whole
            // head at once, rather than doubling to twice its size on the
            // way (several such answers are made at once).
            if (made.capacity() < made.size() + piece.size()) {
                made.reserve(kWholeAnswerBytes + piece.size());
            }
            made += piece;
        }
        HttpResponse out = response(200, finished ? std::move(made) : "", "application/json");
        if (!finished) {
            out.pieces = [head = std::make_shared<std::string>(std::move(made)),
                          rest = std::move(answer.pieces)](std::string& next) {
                if (!head->empty()) {
                    next.swap(*head);
                    head->clear();
                    head->shrink_to_fit();
                    return true;
                }
                return rest(next);
            };
        }
        return out;
    }
    // Only notifications and responses: taken, nothing to say.
    if (!answer.text) return response(202, "", "text/plain");
    HttpResponse out =
        response(answer.refused ? 400 : 200, std::move(*answer.text), "application/json");
    if (answer.initialized) {
        out.headers.emplace_back(kSessionHeader, sessions.open(*answer.initialized));
    }
    return out;
}

HttpResponse answer_delete(const HttpRequest& request, McpSessions& sessions) {
    const auto session = header_value(request, kSessionHeader);
    if (!session) {
        return rpc_failure(400, -32000, "Bad Request: Mcp-Session-Id header is required");
    }
    if (!sessions.close(*session)) return rpc_failure(404, -32001, "Session not found");
    return response(204, "", "text/plain");
}

McpSessions& process_sessions() {
    // Never destroyed: worker threads may answer while the process ends.
    static auto* sessions = new McpSessions();
    return *sessions;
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
                   {"Access-Control-Allow-Methods", "POST, GET, DELETE, OPTIONS"},
                   {"Access-Control-Allow-Headers",
                    "Content-Type, Accept, MCP-Protocol-Version, Mcp-Session-Id"},
                   {"Access-Control-Expose-Headers", "Mcp-Session-Id"}};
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
    return request.body.size() <= kQuickBody && !may_call_a_tool(request.body);
}

bool may_change_catalogue(const HttpRequest& request) {
    if (!request.peer_allowed || request.body_too_large) return false;
    if (request.method != "POST" || request.target != "/mcp") return false;
    return may_change_the_catalogue(request.body);
}

std::optional<HttpResponse> answer_from_head(const HttpRequest& head) {
    // Whatever it asks: the catalogue a foreign process could change, and
    // the commands it could plant there, are this user's.
    if (!head.peer_allowed) {
        return forbidden("Forbidden user: only processes of the user running Orvik may connect");
    }
    if (head.method == "OPTIONS") return response(204, "", "text/plain");

    // A browser sends exactly one Origin; a request with several was not made
    // by a page of an allowed origin, whatever the first one says.
    int origins = 0;
    for (const auto& [name, value] : head.headers) {
        if (!equals_ignoring_ascii_case(name, "Origin")) continue;
        if (++origins > 1 || !is_allowed_origin(value)) return forbidden("Forbidden origin");
    }
    // A page whose own host name was made to resolve to 127.0.0.1 (DNS
    // rebinding) sends no Origin on simple requests but still names its
    // host here.
    for (const auto& [name, value] : head.headers) {
        if (equals_ignoring_ascii_case(name, "Host") && !is_loopback_host(value)) {
            return forbidden("Forbidden origin");
        }
    }
    if (head.body_too_large) {
        return json_response(413, rpc_error(nullptr, -32600,
                                            "Request body too large: the limit is " +
                                                std::to_string(kMaxBodyBytes) + " bytes"));
    }
    return std::nullopt;
}

HttpResponse busy_response() {
    HttpResponse out = json_response(
        503, rpc_error(nullptr, -32000,
                       "Server busy: the request bodies being received take all of the " +
                           std::to_string(kBodyBudgetBytes / (1024 * 1024)) +
                           " MiB they may; try again shortly"));
    out.headers.emplace_back("Retry-After", "1");
    return out;
}

HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port) {
    return handle_request(request, app, port, process_sessions());
}

HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port,
                            McpSessions& sessions) {
    if (auto decided = answer_from_head(request)) return std::move(*decided);

    if (request.target == "/mcp") {
        if (request.method == "POST") return answer_post(request, app, sessions);
        if (request.method == "DELETE") return answer_delete(request, sessions);
        if (request.method == "GET") {
            // No stream of the server's own messages is offered.
            HttpResponse refused = json_response(405, {{"error", "SSE is not implemented"}});
            refused.headers.emplace_back("Allow", "POST, DELETE, OPTIONS");
            return refused;
        }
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
