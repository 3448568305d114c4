#pragma once

namespace orvik {

// Runs only the agent server until SIGINT or SIGTERM; returns the exit status.
int run_headless();

}  // namespace orvik
