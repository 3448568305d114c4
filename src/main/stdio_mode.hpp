#pragma once

namespace orvik {

// Serves MCP on standard input and output (`orvik mcp`) until the input
// ends or SIGINT, SIGTERM or SIGHUP arrives; returns the exit status.
int run_stdio();

}  // namespace orvik
