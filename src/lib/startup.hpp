#pragma once

// The toolkit-free half of start-up: the agent server's shared state, created
// first, and the command table the window's page invokes. The desktop shell
// adds its window command and starts the agent server with its event emitter.

#include "lib/command_table.hpp"
#include "mcp/mcp_server.hpp"

namespace orvik {

struct AppCore {
    mcp::SharedMcpState mcp_state;
    CommandTable commands;
};

// The state with the default status (server not yet available), then the
// configuration, system and status commands.
AppCore make_app_core();

}  // namespace orvik
