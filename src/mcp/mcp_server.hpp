#pragma once

// The loopback HTTP endpoint of the agent server and its status record.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mcp/app_handle.hpp"
#include "mcp/http_server.hpp"
#include "mcp/peer_user.hpp"

namespace orvik::mcp {

inline constexpr const char* kBindHost = "127.0.0.1";
inline constexpr int kFirstPort = 52501;
inline constexpr int kSecondPort = 52502;
inline constexpr const char* kDisplayName = "ORVIK MCP";
// The window's own origin, allowed by the Origin check.
inline constexpr const char* kWindowOrigin = "orvik://localhost";

struct McpStatus {
    std::string name;
    bool available = false;
    std::string address;
    std::string url;
    nlohmann::json config_json;
    std::optional<std::string> error;
    // Something the user should know though the server runs: another user's
    // program holds the usual port, so agents set up for it would reach that
    // program instead.
    std::optional<std::string> warning;
    // The usual port (52501) is held by a program of another user: the
    // window's panel warns that the address changed.
    bool port_taken_by_other_user = false;
    bool operator==(const McpStatus&) const = default;
};

// The one status record, shared between the window's commands and the
// server thread.
struct McpState {
    std::mutex mutex;
    McpStatus status;
    // Set when a thread failed while holding the lock; readers then get
    // the default record with an error instead of a half-written one.
    bool poisoned = false;
};

using SharedMcpState = std::shared_ptr<McpState>;

// "localhost:{port}" and "http://127.0.0.1:{port}/mcp".
std::string mcp_address(int port);
std::string mcp_url(int port);

McpStatus default_mcp_status();
SharedMcpState make_mcp_state();
nlohmann::json mcp_config_json(int port);
nlohmann::json to_json(const McpStatus& status);

McpStatus get_mcp_status(McpState& state);
void set_status(McpState& state, McpStatus status);

// Whether the agent server has been started in this process: it binds its
// port once, however often the window asks. Cleared again when it could not
// bind or its loop ended, so that a later start may try again.
extern std::atomic<bool> agent_server_started;

// Starts the server thread once; returns at once. Later calls while it
// runs do nothing.
void start_mcp_server(AppHandle app, SharedMcpState state);

// The line that tells a user or a script where agents connect, or why they
// cannot: "ORVIK MCP listening on {url}" or "ORVIK MCP unavailable: {error}",
// followed by " (warning: {warning})" when there is one. Nothing while the
// server is still starting.
std::optional<std::string> status_line(const McpStatus& status);

// Binds the first of `ports` that can be had. When the first is taken, the
// kernel is asked who holds it: another user's listening program makes a
// warning, since agents set up for that port would talk to it.
struct BoundPort {
    int port = 0;  // 0 when none could be had
    std::string error;
    std::optional<std::string> warning;
    bool port_taken_by_other_user = false;
};
using PortLookup = std::function<Result<std::vector<SocketOnPort>>(std::uint16_t)>;
BoundPort bind_first_free(HttpServer& server, std::initializer_list<int> ports,
                          const PortLookup& lookup, uid_t own_uid);

// The outcome of one bind attempt sequence, for headless mode and tests:
// blocks until the server thread has either bound a port or given up.
McpStatus wait_for_mcp_status(McpState& state, int timeout_ms);

}  // namespace orvik::mcp
