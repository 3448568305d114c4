#include "main/stdio_mode.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "lib/runs/run_manager.hpp"
#include "main/stopping.hpp"
#include "mcp/stdio_server.hpp"

namespace orvik {

namespace {

// A line of an answer is short work; one still being written after this is
// left unfinished rather than holding up the stop.
constexpr std::chrono::milliseconds kLineFinishWait{1'000};
// Runs of this process get SIGTERM and this long before SIGKILL, as a
// stop_run gives them.
constexpr std::chrono::milliseconds kRunsStopWait{5'000};

}  // namespace

int run_stdio() {
    // The stop signals, and SIGUSR1 by which the serving thread says that
    // the input has ended, reach only sigwait below.
    sigset_t signals = stop_signals();
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that goes away closes the output: writing then fails with
    // EPIPE instead of ending the program in the middle of a write.
    ::signal(SIGPIPE, SIG_IGN);

    // Never destroyed: the serving thread may still write while the process ends.
    static auto* output = new mcp::StdioOutput();
    const pthread_t waiting = ::pthread_self();
    try {
        std::thread([waiting] {
            mcp::serve_stdio(STDIN_FILENO, STDOUT_FILENO, mcp::default_app_handle(),
                             mcp::default_stdio_limits(), output);
            ::pthread_kill(waiting, SIGUSR1);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("orvik: failed to spawn thread\n", stderr);
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    // On a stop signal, a write the server has begun ends whole, or not at
    // all, and so does the answer being written; at the end of the input
    // every answer has been written already.
    finish_writes_before_exit();
    output->close(kLineFinishWait);
    // The runs agents started through this process are its own: they end
    // with it, as its client was told.
    runs::process_runs().stop_all(kRunsStopWait);
    return 0;
}

}  // namespace orvik
