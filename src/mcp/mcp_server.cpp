#include "mcp/mcp_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "lib/command_table.hpp"
#include "lib/system_error.hpp"
#include "mcp/http.hpp"

namespace orvik::mcp {

using nlohmann::json;

std::atomic<bool> MCP_SERVER_STARTED{false};

namespace {

McpStatus status_for_port(int port) {
    McpStatus status;
    status.name = kDisplayName;
    status.address = mcp_address(port);
    status.url = mcp_url(port);
    status.config_json = mcp_config_json(port);
    return status;
}

// cpp-httplib reports only that binding failed; ask the system why by
// trying the same bind (same options) once more.
std::string bind_error_text(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_system_error_text();
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, kBindHost, &address.sin_addr);
    std::string text;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        text = last_system_error_text();
    } else {
        text = std::string("failed to bind ") + kBindHost + ":" + std::to_string(port);
    }
    ::close(fd);
    return text;
}

HttpRequest to_request(const httplib::Request& request) {
    HttpRequest out;
    out.method = request.method;
    out.target = request.target;
    out.body = request.body;
    for (const auto& [name, value] : request.headers) out.headers.emplace_back(name, value);
    return out;
}

void serve(AppHandle app, SharedMcpState state) {
    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    // Small answers otherwise wait on the peer's delayed acknowledgement;
    // set before binding, as accepted sockets take it from the listener.
    server.set_tcp_nodelay(true);
    // Each keep-alive connection holds a worker while it lives; leave room
    // for several agents and tools without one client starving the rest.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The library would set SO_REUSEPORT, letting a second process bind the
    // same port and silently take half of the connections. Address reuse
    // alone keeps restarts quick while a port held by anyone stays taken,
    // which is what sends a second instance to the fall-back port.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = 0;
    std::string error;
    for (int candidate : {kFirstPort, kSecondPort}) {
        if (server.bind_to_port(kBindHost, candidate)) {
            port = candidate;
            break;
        }
        error = bind_error_text(candidate);
    }
    if (port == 0) {
        McpStatus failed = default_mcp_status();
        failed.error = error;
        set_status(*state, failed);
        MCP_SERVER_STARTED.store(false);
        return;
    }

    McpStatus serving = status_for_port(port);
    serving.available = true;
    set_status(*state, serving);

    // Connections are read on the library's worker threads, so a client
    // that stalls holds only its own; the answering itself is one at a time.
    auto answering = std::make_shared<std::mutex>();
    auto handler = [app, port, answering](const httplib::Request& request, httplib::Response& res) {
        const HttpRequest incoming = to_request(request);
        HttpResponse answer;
        {
            std::lock_guard<std::mutex> one_at_a_time(*answering);
            answer = handle_request(incoming, app, port);
        }
        res.status = answer.status;
        std::string content_type;
        for (const auto& [name, value] : answer.headers) {
            if (name == "Content-Type") {
                content_type = value;
            } else {
                res.set_header(name, value);
            }
        }
        res.set_content(answer.body, content_type.c_str());
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.listen_after_bind();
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
    if (MCP_SERVER_STARTED.exchange(true)) return;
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

namespace orvik {

void register_mcp_commands(CommandTable& table, mcp::SharedMcpState state) {
    table.add("get_mcp_status", [state](const CommandArgs&) -> CommandResult {
        return mcp::to_json(mcp::get_mcp_status(*state));
    });
}

}  // namespace orvik
