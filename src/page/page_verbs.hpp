#pragma once

// Every verb the window's page can call through window.__ORVIK__, in one
// table: the commands of invoke() and the services of shell(), each with how
// it is run. The verbs that need the window itself are handed in by the
// shell; without them (tests, a window already gone) they answer that the
// window is not available.

#include "lib/base/error_codes.hpp"
#include "lib/base/events.hpp"
#include "lib/base/result.hpp"
#include "mcp/mcp_server.hpp"
#include "page/command_table.hpp"

namespace orvik {

// A colour with channels from 0 to 1.
struct Colour {
    double red, green, blue, alpha;
};

// What only the desktop shell can do.
struct WindowVerbs {
    // Paints the window (its title bar and background) and, when asked, the
    // web view's own background.
    std::function<Status(const Colour& colour, bool with_view)> paint;
    // The native file dialogs: a path, a list of paths, or null when cancelled.
    CommandLaterHandler open_dialog;
    CommandLaterHandler save_dialog;
    // The user's home directory as the toolkit knows it.
    CommandHandler home_dir;
    CommandHandler open_url;
    CommandHandler open_path;
    // The answer to the question the window asks before quitting with runs
    // alive: {stopRuns: true} stops them and quits, anything else stays.
    CommandHandler answer_quit;
};

struct PageVerbs {
    CommandTable commands{error_code("commandNotFound")};
    CommandTable services{error_code("serviceNotFound")};
};

// The four numbers "red", "green", "blue", "alpha" of a call, or the argument error.
Result<Colour> colour_argument(const CommandArgs& args);

// `emit` reaches the page (a merged save, a repository search's progress);
// `mcp_state` answers get_mcp_status.
PageVerbs make_page_verbs(EventEmitter emit, mcp::SharedMcpState mcp_state,
                          WindowVerbs window = {});

}  // namespace orvik
