#include "mcp/headless.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "mcp/mcp_server.hpp"

namespace orvik::mcp {

int run_headless() {
    // Block the stop signals before any thread exists, so every thread
    // inherits the mask and only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto state = make_mcp_state();
    start_mcp_server(default_app_handle(), state);
    const McpStatus status = wait_for_mcp_status(*state, 10000);
    if (!status.available) {
        std::fprintf(stderr, "ORVIK MCP unavailable: %s\n",
                     status.error ? status.error->c_str() : "the server did not start in time");
        return 1;
    }
    std::fprintf(stderr, "ORVIK MCP listening on %s\n", status.url.c_str());
    std::fflush(stderr);

    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}

}  // namespace orvik::mcp
