#include "main/stopping.hpp"

#include <chrono>

#include "lib/config/files.hpp"
#include "lib/config/location.hpp"
#include "lib/runs/run_logs.hpp"

namespace orvik {

namespace {

// Long enough for any write of the catalogue, short enough for a stop that
// a service manager waits for.
constexpr std::chrono::milliseconds kWriteFinishWait{2'000};

}  // namespace

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void finish_writes_before_exit() { finish_file_writes(kWriteFinishWait); }

void remove_write_leftovers() {
    if (auto folder = config_directory()) remove_stale_temporaries(folder.value());
    if (auto folder = runs::state_directory()) remove_stale_temporaries(folder.value());
}

}  // namespace orvik
