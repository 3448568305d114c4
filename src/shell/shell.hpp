#pragma once

// The desktop program: one GTK window showing the embedded interface, wired to
// the command table and the agent server. Everything that touches GTK or
// WebKitGTK stays behind this one call.

namespace orvik::shell {

struct Options {
    // Lets WebKitWebDriver open a session on the main window.
    bool automation = false;
};

// Runs until the window is closed; returns the process exit status. Without a
// display it prints one line on standard error and returns 1.
int run_desktop(const Options& options);

}  // namespace orvik::shell
