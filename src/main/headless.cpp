#include "main/headless.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "mcp/mcp_server.hpp"

namespace orvik {

int run_headless() {
    // The program blocks the stop signals as it loads, before any thread
    // exists; blocking them again here keeps that true for callers that did
    // not. Either way, only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto state = mcp::make_mcp_state();
    mcp::start_mcp_server(mcp::default_app_handle(), state);
    mcp::McpStatus status = mcp::wait_for_mcp_status(*state, 10000);
    if (!status.available && !status.error) status.error = "the server did not start in time";
    std::fprintf(stderr, "%s\n", mcp::status_line(status)->c_str());
    std::fflush(stderr);
    if (!status.available) return 1;

    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}

}  // namespace orvik
