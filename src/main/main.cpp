// Entry point: reads the command line and starts the requested mode.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/headless.hpp"
#include "main/heap.hpp"
#include "main/stdio_mode.hpp"
#include "main/stopping.hpp"

namespace {

using orvik::stop_signals;

// SIGINT, SIGTERM and SIGHUP are blocked before anything else of the program runs,
// the libraries' own initialisers included (some start threads): every
// thread inherits the mask, so the signals reach only the one place that
// waits for them, and never a thread whose default action would end the
// process in the middle of starting.
void block_stop_signals(int, char**, char**) {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The program's pre-initialisers run before those of any shared library.
__attribute__((section(".preinit_array"),
               used)) void (*block_stop_signals_first)(int, char**, char**) = block_stop_signals;

constexpr const char* kUsage =
    "Usage: orvik [--headless] [--automation] [--version] [--help]\n"
    "       orvik mcp\n"
    "\n"
    "Orvik keeps a catalogue of local project folders, opens them in your editor,\n"
    "runs their launch commands in a terminal, and serves an MCP endpoint on\n"
    "127.0.0.1:52501 for AI coding agents.\n"
    "\n"
    "Commands:\n"
    "  mcp           serve MCP on standard input and output (one JSON-RPC message\n"
    "                per line), for agents that start their servers themselves;\n"
    "                runs started through it end when it ends\n"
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

// The folder of the running program.
std::string program_directory() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return ".";
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The window (GTK and WebKitGTK) lives in a module loaded only here: beside
// the program in its build folder, else in the installation's lib/orvik.
int run_window(bool automation) {
    const std::string directory = program_directory();
    std::string module = directory + "/" + ORVIK_WINDOW_MODULE_NAME;
    if (::access(module.c_str(), F_OK) != 0) {
        module = directory + "/" + ORVIK_WINDOW_MODULE_FROM_BIN;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "orvik: cannot load the window module: %s\n", ::dlerror());
        return 1;
    }
    using RunDesktop = int (*)(int);
    auto* run = reinterpret_cast<RunDesktop>(::dlsym(handle, "orvik_run_desktop"));
    if (!run) {
        std::fprintf(stderr, "orvik: cannot load the window module: %s\n", ::dlerror());
        return 1;
    }
    return run(automation ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    orvik::configure_heap();
    bool headless = false;
    bool automation = false;
    bool stdio = false;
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
        if (arg == "mcp" && i == 1) {
            stdio = true;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--automation") {
            automation = true;
        } else {
            std::fprintf(stderr, "orvik: unknown option '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (stdio && (headless || automation)) {
        std::fprintf(stderr, "orvik: 'mcp' takes no options\n\n%s", kUsage);
        return 2;
    }
    // Writes that a killed Orvik left unfinished.
    orvik::remove_write_leftovers();
    // The modes without a window wait for the stop signals themselves. The
    // window ends on them as any program does, so its main thread takes them
    // again. Neither of the others loads a GUI library.
    if (headless || stdio) {
        const int status = stdio ? orvik::run_stdio() : orvik::run_headless();
        // The server's threads may be answering right now: ending without
        // running static destructors keeps them from touching destroyed
        // objects, which could turn a clean stop into a crash.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return run_window(automation);
}
