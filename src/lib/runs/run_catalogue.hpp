#pragma once

// Runs as the rest of Orvik sees them: a run is asked for by project and
// preset as stored in the catalogue (never by a command from elsewhere), and
// shown as JSON.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"
#include "lib/runs/run_manager.hpp"

namespace orvik::runs {

// The run of `preset_id` of the project `project_id`, or of its default preset
// when none is named, by the launch button's rules. Errors (with codes):
// "项目不存在: {id}" (projectNotFound), "启动命令为空" (launchCommandEmpty) for a
// preset that is missing or has nothing to run.
Result<RunRequest> run_request_for(const AppConfig& config, const std::string& project_id,
                                   const std::optional<std::string>& preset_id);

// {id, projectId, presetId, presetName, command, folder, startedBy, startedAt,
//  endedAt, state, exitCode, signal, signalName, error, errorCode, errorDetail, stopping,
//  logPath, outputBytes}; times in milliseconds since the epoch, absent values null.
nlohmann::json run_json(const RunInfo& run);

// {text, from, next, total, dropped}
nlohmann::json output_json(const OutputText& output);

}  // namespace orvik::runs
