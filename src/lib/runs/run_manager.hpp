#pragma once

// Runs: launch presets started by Orvik itself, each in a pseudo-terminal of
// its own, in its own session and process group, with its output kept (the
// latest part in memory, all of it up to a cap in a log file) and its state
// followed until it ends. One manager per process owns every run of that
// process; one thread of its own reads every run's output and reaps every
// run's first process.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/runs/output_ring.hpp"

namespace orvik::runs {

enum class RunState {
    running,
    // The first process ended with an exit code.
    exited,
    // The first process was ended by a signal.
    killed,
    // Nothing ran: the folder or the shell was missing, or the system refused.
    failed,
};

const char* to_string(RunState state);

// Who asked for a run; a run an agent started is marked as such.
enum class Starter { window, agent };

const char* to_string(Starter starter);

// "SIGTERM", or "signal 77" for one without a name.
std::string signal_name(int signal);

struct RunRequest {
    std::string project_id;
    std::string preset_id;
    std::string preset_name;
    // The project folder ("~" allowed) and the preset's command, exactly as stored.
    std::string folder;
    std::string command;
    Starter starter = Starter::window;
    // The terminal's first size; the page sends the real one once it has laid out.
    unsigned short columns = 120;
    unsigned short rows = 32;
};

struct RunInfo {
    std::string id;
    std::string project_id;
    std::string preset_id;
    std::string preset_name;
    std::string command;
    std::string folder;
    Starter starter = Starter::window;
    // Milliseconds since the epoch.
    std::int64_t started_ms = 0;
    std::optional<std::int64_t> ended_ms;
    RunState state = RunState::running;
    // For `exited`.
    int exit_code = 0;
    // For `killed`: the signal's number and name ("SIGTERM").
    int signal = 0;
    // For `failed`: the reason, with its code and the reason's variable part
    // (so that the window can word it in its own language).
    std::string error;
    std::string error_code;
    std::string error_detail;
    // A stop was asked for and the run has not ended yet.
    bool stopping = false;
    // Where the output is logged; empty when no log could be opened.
    std::string log_path;
    // Every byte the run has printed so far.
    std::uint64_t output_bytes = 0;
    // Grows with every change told of the run: news from different threads
    // may arrive out of order, and the newest is the one with the highest.
    std::uint64_t revision = 0;
};

struct RunOptions {
    // Latest output kept in memory per run.
    std::size_t ring_bytes = 4u << 20;
    // Largest log file per run; output beyond it is only in memory.
    std::uint64_t log_cap_bytes = 16u << 20;
    // Logs kept per project, the newest.
    std::size_t logs_kept = 20;
    // Between SIGTERM and SIGKILL when a run is stopped.
    std::chrono::milliseconds stop_grace{5000};
    // Where logs go; empty: the state folder's runs/ (see run_logs.hpp).
    std::string log_directory;
    // The shell that runs a preset's command, as the terminal launch does.
    std::string shell = "/bin/bash";
    // Finished runs remembered (the oldest finished are forgotten first).
    std::size_t finished_kept = 50;
};

// What happened to a run, for whoever shows runs.
struct RunEvent {
    enum class Kind {
        // Started, ended, a stop asked for, forgotten: `run` holds the new info.
        changed,
        // Output arrived that the listener has not been told of yet. Told once,
        // then not again until the run's output is read.
        output,
    };
    Kind kind;
    RunInfo run;
    bool forgotten = false;
};

using RunListener = std::function<void(const RunEvent&)>;

class RunManager {
public:
    explicit RunManager(RunOptions options = {});
    // Ends every run still going (SIGTERM, then SIGKILL after the grace) and
    // stops the manager's thread.
    ~RunManager();
    RunManager(const RunManager&) = delete;
    RunManager& operator=(const RunManager&) = delete;

    // Called on the manager's thread (or the caller's, for start and stop);
    // must not call back into the manager while holding its own locks.
    void set_listener(RunListener listener);

    // Starts the preset's command. A run whose folder or shell is missing is
    // still made, in the `failed` state with the reason, so that it shows
    // where the user looks; the result then carries that failure too.
    Result<RunInfo> start(const RunRequest& request);

    // SIGTERM to the run's process group now, SIGKILL after the grace.
    // Errors: an unknown run. A run that has ended: nothing to do.
    Status stop(const std::string& id);

    // Stops the run, waits for it to end, and starts the same preset again as
    // a new run.
    Result<RunInfo> restart(const std::string& id);

    // Bytes typed into the run's terminal.
    Status write_input(const std::string& id, const std::string& bytes);
    Status resize(const std::string& id, unsigned short columns, unsigned short rows);

    // Output from `since` on, at most `max_bytes`; re-arms the output event.
    // With `last_lines`, no earlier than the start of the last that many lines
    // (`from` then says where the text begins).
    Result<OutputText> read(const std::string& id, std::uint64_t since, std::size_t max_bytes,
                            std::size_t last_lines = 0);

    std::vector<RunInfo> list() const;
    std::optional<RunInfo> find(const std::string& id) const;
    std::size_t running_count() const;

    // Drops an ended run from the list (its log stays). Running: an error.
    Status forget(const std::string& id);

    // Stops every run and waits until each has ended or `limit` passed
    // (after which what is left is killed).
    void stop_all(std::chrono::milliseconds limit);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The one manager of this process, made on first use (the window and the
// agent server share it, so a run an agent started shows in the window).
RunManager& process_runs();

}  // namespace orvik::runs
