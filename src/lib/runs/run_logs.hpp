#pragma once

// Where the output of runs is kept on disk: one log file per run under
// $XDG_STATE_HOME/app.orvik.launcher/runs/, the newest few kept per project.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "lib/base/result.hpp"

namespace orvik::runs {

// $XDG_STATE_HOME/app.orvik.launcher, else $HOME/.local/state/app.orvik.launcher;
// created (private) with its parents.
Result<std::string> state_directory();

// The log folder of runs inside the state folder, created private.
Result<std::string> run_log_directory();

// A file name part made of an id: letters, digits, "-" and "_" kept,
// anything else as "%XX" (so "~", which separates the parts of a log's name,
// never appears in one, and no id names a path).
std::string log_name_part(const std::string& project_id);

// "{project part}~{started ms}~{run id part}.log"
std::string log_file_name(const std::string& project_id, std::int64_t started_ms,
                          const std::string& run_id);

// Deletes the oldest logs of `project_id` in `directory` so that at most
// `keep` remain, but never one named in `in_use` (the logs of runs that still
// write to theirs).
void prune_logs(const std::string& directory, const std::string& project_id, std::size_t keep,
                const std::set<std::string>& in_use = {});

}  // namespace orvik::runs
