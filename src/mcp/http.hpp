#pragma once

// The agent server's HTTP layer, kept apart from the HTTP library so that
// requests can be answered and tested in process.

#include <string>
#include <utility>
#include <vector>

#include "mcp/app_handle.hpp"

namespace orvik::mcp {

struct HttpRequest {
    std::string method;
    // The request target exactly as sent: path and query, not decoded.
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    // Header fields in the order they are sent.
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(const std::string& name) const;
};

HttpResponse response(int status, std::string body, const std::string& content_type);
HttpResponse json_response(int status, const nlohmann::json& value);

// Answers one request for a server bound on `port`.
HttpResponse handle_request(const HttpRequest& request, const AppHandle& app, int port);

bool is_allowed_origin(const std::string& origin);

}  // namespace orvik::mcp
