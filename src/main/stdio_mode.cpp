#include "main/stdio_mode.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "main/stopping.hpp"
#include "mcp/stdio_server.hpp"

namespace orvik {

int run_stdio() {
    // The stop signals, and SIGUSR1 by which the serving thread says that
    // the input has ended, reach only sigwait below.
    sigset_t signals = stop_signals();
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that goes away closes the output: writing then fails with
    // EPIPE instead of ending the program in the middle of a write.
    ::signal(SIGPIPE, SIG_IGN);

    const pthread_t waiting = ::pthread_self();
    try {
        std::thread([waiting] {
            mcp::serve_stdio(STDIN_FILENO, STDOUT_FILENO, mcp::default_app_handle());
            ::pthread_kill(waiting, SIGUSR1);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("orvik: failed to spawn thread\n", stderr);
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    // On a stop signal, a write the server has begun ends whole, or not at
    // all; at the end of the input every answer has been written already.
    finish_writes_before_exit();
    return 0;
}

}  // namespace orvik
