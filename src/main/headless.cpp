#include "main/headless.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "main/stopping.hpp"
#include "mcp/mcp_server.hpp"

namespace orvik {

int run_headless() {
    // The program blocks the stop signals as it loads, before any thread
    // exists; blocking them again here keeps that true for callers that did
    // not. Either way, only sigwait below receives them.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto state = mcp::make_mcp_state();
    mcp::start_mcp_server(mcp::default_app_handle(), state);
    mcp::McpStatus status = mcp::wait_for_mcp_status(*state, 10000);
    if (!status.available && !status.error) status.error = "the server did not start in time";
    std::fprintf(stderr, "%s\n", mcp::status_line(status)->c_str());
    std::fflush(stderr);
    if (!status.available) return 1;

    int received = 0;
    sigwait(&signals, &received);
    // A write the agent server has begun ends whole, or not at all.
    finish_writes_before_exit();
    return 0;
}

}  // namespace orvik
