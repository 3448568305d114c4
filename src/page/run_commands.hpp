#pragma once

// The page's verbs about runs: start, stop, restart, input, size, output,
// the list, and forgetting an ended run. Listed with every other verb in
// src/app/page_verbs.cpp.

#include "lib/base/events.hpp"
#include "lib/runs/run_manager.hpp"
#include "page/command_table.hpp"

namespace orvik {

// Tells the page of every change of a run (kRunChangedEvent) and of output
// it has not been told of (kRunOutputEvent).
void forward_run_events(runs::RunManager& manager, EventEmitter emit);

// run_start {projectId, presetId?, columns?, rows?} → the run.
CommandResult run_start_command(runs::RunManager& manager, const CommandArgs& args);
// run_shell {projectId} → the run: an interactive shell in the project's folder.
CommandResult run_shell_command(runs::RunManager& manager, const CommandArgs& args);
// run_open_log {runId} → null: the run's log in its project's editor.
CommandResult run_open_log_command(runs::RunManager& manager, const CommandArgs& args);
// run_stop {runId} → null.
CommandResult run_stop_command(runs::RunManager& manager, const CommandArgs& args);
// run_restart {runId} → the new run.
CommandResult run_restart_command(runs::RunManager& manager, const CommandArgs& args);
// run_input {runId, data} → null.
CommandResult run_input_command(runs::RunManager& manager, const CommandArgs& args);
// run_resize {runId, columns, rows} → null.
CommandResult run_resize_command(runs::RunManager& manager, const CommandArgs& args);
// run_read {runId, since?, maxBytes?} → {text, from, next, total, dropped}.
CommandResult run_read_command(runs::RunManager& manager, const CommandArgs& args);
// run_list {} → [run].
CommandResult run_list_command(runs::RunManager& manager, const CommandArgs& args);
// run_forget {runId} → null.
CommandResult run_forget_command(runs::RunManager& manager, const CommandArgs& args);

}  // namespace orvik
