// Entry point: reads the command line and starts the requested mode.

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mcp/headless.hpp"
#include "shell/shell.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: orvik [--headless] [--automation] [--version] [--help]\n"
    "\n"
    "Orvik keeps a catalogue of local project folders, opens them in your editor,\n"
    "runs their launch commands in a terminal, and serves an MCP endpoint on\n"
    "127.0.0.1:52501 for AI coding agents.\n"
    "\n"
    "Options:\n"
    "  --headless    run only the agent server, no window, until interrupted\n"
    "  --version     print the version and exit\n"
    "  --help        print this help and exit\n"
    "\n"
    "Testing only:\n"
    "  --automation  let WebKitWebDriver drive the window (end-to-end tests)\n"
    "\n"
    "A second start while the window is open raises that window. Agents connect to\n"
    "the address on the status line printed at start; see orvik(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // Configuration texts and agent answers of several hundred kilobytes are
    // made and dropped on every call. Keep such blocks in the heap for reuse
    // instead of mapping, faulting in and unmapping fresh pages each time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    bool headless = false;
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("orvik %s\n", ORVIK_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--automation") {
            automation = true;
        } else {
            std::fprintf(stderr, "orvik: unknown option '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (headless) return orvik::mcp::run_headless();
    return orvik::shell::run_desktop({.automation = automation});
}
