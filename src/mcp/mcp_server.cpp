#include "mcp/mcp_server.hpp"

#include <chrono>
#include <thread>

#include "lib/launch/descriptor_limit.hpp"
#include "mcp/http.hpp"
#include "mcp/http_server.hpp"
#include "mcp/peer_user.hpp"

namespace orvik::mcp {

using nlohmann::json;

std::atomic<bool> agent_server_started{false};

namespace {

McpStatus status_for_port(int port) {
    McpStatus status;
    status.name = kDisplayName;
    status.address = mcp_address(port);
    status.url = mcp_url(port);
    status.config_json = mcp_config_json(port);
    return status;
}

void serve(AppHandle app, SharedMcpState state) {
    // Room for many idle clients: each connection is a descriptor.
    raise_descriptor_limit(HttpLimits{}.max_connections + 256);
    int port = 0;
    // Tool calls are answered in parallel on the server's workers: readers
    // answer from the store's held copy, writers queue on its lock. What
    // certainly calls no tool is answered on the loop.
    HttpServer server(
        [&app, &port](HttpRequest request) { return handle_request(request, app, port); },
        HttpLimits{}, SameUserCheck(), answers_without_tools);
    std::string error;
    for (int candidate : {kFirstPort, kSecondPort}) {
        auto bound = server.bind(kBindHost, candidate);
        if (bound) {
            port = candidate;
            break;
        }
        error = bound.error();
    }
    if (port == 0) {
        McpStatus failed = default_mcp_status();
        failed.error = error;
        set_status(*state, failed);
        agent_server_started.store(false);
        return;
    }

    McpStatus serving = status_for_port(port);
    serving.available = true;
    set_status(*state, serving);
    if (auto served = server.run(); !served) {
        McpStatus failed = default_mcp_status();
        failed.error = served.error();
        set_status(*state, failed);
        agent_server_started.store(false);
    }
}

}  // namespace

std::string mcp_address(int port) { return "localhost:" + std::to_string(port); }

std::string mcp_url(int port) {
    return std::string("http://") + kBindHost + ":" + std::to_string(port) + "/mcp";
}

json mcp_config_json(int port) {
    return {{"mcpServers", {{"orvik", {{"type", "streamable-http"}, {"url", mcp_url(port)}}}}}};
}

McpStatus default_mcp_status() { return status_for_port(kFirstPort); }

SharedMcpState make_mcp_state() {
    auto state = std::make_shared<McpState>();
    state->status = default_mcp_status();
    return state;
}

json to_json(const McpStatus& status) {
    return {{"name", status.name},
            {"available", status.available},
            {"address", status.address},
            {"url", status.url},
            {"configJson", status.config_json},
            {"error", status.error ? json(*status.error) : json(nullptr)}};
}

McpStatus get_mcp_status(McpState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.poisoned) {
        McpStatus status = default_mcp_status();
        status.error = "MCP status lock failed";
        return status;
    }
    return state.status;
}

void set_status(McpState& state, McpStatus status) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.poisoned) return;
    state.status = std::move(status);
}

void start_mcp_server(AppHandle app, SharedMcpState state) {
    if (agent_server_started.exchange(true)) return;
    try {
        std::thread(serve, std::move(app), std::move(state)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

std::optional<std::string> status_line(const McpStatus& status) {
    if (status.available) return "ORVIK MCP listening on " + status.url;
    if (status.error) return "ORVIK MCP unavailable: " + *status.error;
    return std::nullopt;
}

McpStatus wait_for_mcp_status(McpState& state, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        McpStatus status = get_mcp_status(state);
        if (status.available || status.error || std::chrono::steady_clock::now() >= deadline) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace orvik::mcp
