/*
 * Runs the agent endpoint on a detached thread and publishes how it fares in a shared,
 * mutex-guarded status record. start_mcp_server lets one caller through by an atomic flag; serve
 * then binds a port, posts the outcome with set_status and stays in the HTTP loop. Other threads
 * read copies through get_mcp_status or poll with wait_for_mcp_status. When binding or the loop
 * fails, the error is posted first and the flag cleared after it, so that a later start can try
 * again.
 */
#include "mcp/mcp_server.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "lib/base/system_error.hpp"
#include "lib/launch/descriptor_limit.hpp"
#include "mcp/http.hpp"
#include "mcp/sessions.hpp"

namespace orvik::mcp {

using nlohmann::json;

std::atomic<bool> agent_server_started{false};

namespace {

// Leaves available false and error empty. That combination means "still starting" to status_line
// and wait_for_mcp_status.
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
    // The handler is built before the port is known, so it captures this variable by reference. It
    // is set after binding and before run() begins to serve; the locals outlive the handler's use
    // because run() is called from this same frame.
    int port = 0;
    McpSessions sessions;
    // Tool calls are answered in parallel on the server's workers: readers
    // answer from the store's held copy; writers queue apart, on the store's
    // lock. What certainly calls no tool is answered on the loop, and
    // refusals from a request's head before its body is read.
    HttpServer server(
        [&app, &port, &sessions](HttpRequest request) {
            return handle_request(request, app, port, sessions);
        },
        HttpLimits{}, SameUserCheck(), answers_without_tools, answer_from_head,
        may_change_catalogue);
    const BoundPort bound =
        bind_first_free(server, {kFirstPort, kSecondPort}, sockets_on_port, ::geteuid());
    if (bound.port == 0) {
        McpStatus failed = default_mcp_status();
        failed.error = bound.error;
        failed.warning = bound.warning;
        failed.port_taken_by_other_user = bound.port_taken_by_other_user;
        set_status(*state, failed);
        // Cleared only after the failure is posted. In the other order a new server thread could
        // post its own status and have it overwritten by this one.
        agent_server_started.store(false);
        return;
    }
    port = bound.port;

    McpStatus serving = status_for_port(port);
    serving.available = true;
    serving.warning = bound.warning;
    serving.port_taken_by_other_user = bound.port_taken_by_other_user;
    set_status(*state, serving);
    if (auto served = server.run(); !served) {
        McpStatus failed = default_mcp_status();
        failed.error = served.error();
        set_status(*state, failed);
        agent_server_started.store(false);
    }
}

// Uses the reentrant lookup, whose strings live in the local buffer, so the name is returned as a
// copy. An unknown user, or an entry too large for 4096 bytes, gives an empty name and the warning
// then shows the uid alone.
std::string user_name(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(4096, '\0');
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return {};
}

// What the user is told when another user's program listens on `port`.
std::optional<std::string> foreign_holder_warning(int port, const PortLookup& lookup,
                                                  uid_t own_uid) {
    auto sockets = lookup(static_cast<std::uint16_t>(port));
    // A failed lookup only costs the warning; the bind error is recorded separately by
    // bind_first_free.
    if (!sockets) return std::nullopt;
    for (const auto& socket : sockets.value()) {
        // Ends of connections and the user's own listeners are passed over; the first foreign
        // listener decides the text.
        if (!socket.listening || socket.uid == own_uid) continue;
        const std::string name = user_name(socket.uid);
        return "port " + std::to_string(port) + " is held by a program of another user (uid " +
               std::to_string(socket.uid) + (name.empty() ? "" : ", " + name) +
               "); agents set up for " + mcp_url(port) + " would reach that program, not Orvik";
    }
    return std::nullopt;
}

}  // namespace

std::string mcp_address(int port) { return "localhost:" + std::to_string(port); }

std::string mcp_url(int port) {
    // Uses the bound numeric host because localhost may also resolve to the IPv6 loopback, where
    // this server does not listen.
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
            {"error", status.error ? json(*status.error) : json(nullptr)},
            {"warning", status.warning ? json(*status.warning) : json(nullptr)},
            {"portTakenByOtherUser", status.port_taken_by_other_user}};
}

// Say 52501 is held by a listener of uid 1001 and 52502 is free: the first attempt sets error and
// warning, the second sets port to 52502, and the warning gains its closing part. The error of the
// failed attempt stays in the outcome, so callers must judge success by port being nonzero.
BoundPort bind_first_free(HttpServer& server, std::initializer_list<int> ports,
                          const PortLookup& lookup, uid_t own_uid) {
    BoundPort outcome;
    bool first = true;
    for (const int candidate : ports) {
        auto bound = server.bind(kBindHost, candidate);
        if (bound) {
            outcome.port = candidate;
            break;
        }
        outcome.error = bound.error();
        // Bind failures arrive as text, so the cause is recognised by comparing with the system's
        // text for EADDRINUSE. Only the first port is looked into, since that is the one agents
        // are set up for.
        if (first && bound.error() == system_error_text(EADDRINUSE)) {
            outcome.warning = foreign_holder_warning(candidate, lookup, own_uid);
            outcome.port_taken_by_other_user = outcome.warning.has_value();
        }
        first = false;
    }
    if (outcome.warning && outcome.port != 0) {
        *outcome.warning += "; Orvik listens on " + mcp_url(outcome.port) + " instead";
    }
    return outcome;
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
    // exchange returns the old value, so of several simultaneous callers just the one that turned
    // false into true goes on.
    if (agent_server_started.exchange(true)) return;
    try {
        // Nobody joins this thread; its own shared pointer keeps the status record alive for as
        // long as it runs.
        std::thread(serve, std::move(app), std::move(state)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

std::optional<std::string> status_line(const McpStatus& status) {
    const std::string warning = status.warning ? " (warning: " + *status.warning + ")" : "";
    if (status.available) return "ORVIK MCP listening on " + status.url + warning;
    if (status.error) return "ORVIK MCP unavailable: " + *status.error + warning;
    return std::nullopt;
}

// Reads the status before looking at the clock, so a timeout of 0 still returns the current
// record. After a timeout the record may have neither available nor error set, and callers must
// expect that.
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
