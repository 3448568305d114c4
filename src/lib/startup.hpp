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
// configuration, system and status commands; `emit` reaches the window.
// Heap settings for a program that makes and drops answers of megabytes:
// large blocks are reused from the heap rather than mapped afresh on every
// call, and few arenas hold them; the store gives memory back when idle.
void configure_heap();

AppCore make_app_core(std::function<void(const std::string&, const nlohmann::json&)> emit = {});

}  // namespace orvik
