#pragma once

namespace orvik {

// Runs only the agent server until SIGINT, SIGTERM or SIGHUP; returns the
// exit status.
int run_headless();

}  // namespace orvik
