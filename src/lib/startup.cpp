/*
 * Builds the shared server state first, then fills one command table whose MCP commands receive
 * that state.
 */
#include "lib/startup.hpp"

#include "lib/system_commands.hpp"

namespace orvik {

AppCore make_app_core() {
    AppCore core{mcp::make_mcp_state(), CommandTable()};
    register_config_commands(core.commands);
    register_system_commands(core.commands);
    register_mcp_commands(core.commands, core.mcp_state);
    return core;
}

}  // namespace orvik
