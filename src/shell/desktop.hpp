#pragma once

// The one window and what every file of the shell reaches through it. State
// that only one file needs lives in that file (the drag in file_drop.cpp, the
// window's colour sheet in window.cpp, start-up's flags in shell.cpp).
// Every function of the shell runs on the GTK main thread unless it says
// otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "mcp/mcp_server.hpp"
#include "page/page_verbs.hpp"

namespace orvik::shell {

struct Desktop {
    bool automation = false;
    GtkApplication* application = nullptr;
    mcp::SharedMcpState mcp_state;
    // Every verb the page can call (src/page/page_verbs.cpp).
    PageVerbs verbs;
    // The web view's context, with WebKit's cache and data under the application id.
    WebKitWebContext* context = nullptr;

    GtkWindow* window = nullptr;
    // Null once the window is gone, so late events find nothing to talk to.
    WebKitWebView* view = nullptr;

    // Quitting with runs alive: the page has been asked and not answered yet;
    // a second request to close then stops the runs and quits.
    bool asking_to_quit = false;
    // The runs are being stopped on the way out: the next close goes through.
    bool quitting = false;
};

// Closes the window, which ends the program, unless runs are alive: then the
// page asks the user first (once), or a second request stops them and quits.
void request_quit(Desktop& desktop);

// Stops every run (SIGTERM, SIGKILL after the grace) off the window's thread,
// then closes the window.
void stop_runs_and_quit(Desktop& desktop);

}  // namespace orvik::shell
