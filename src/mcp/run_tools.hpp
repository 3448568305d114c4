#pragma once

// The agent tools about runs: list, start, read and stop presets run by this
// process's run manager. They are the first tools that execute something,
// so every one of them answers only while the user allows it (the
// configuration's "agentRunsAllowed", set in the window's MCP panel), and a
// run is always of a preset stored in the catalogue. Each start and stop is
// written to standard error.

#include <nlohmann/json.hpp>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"

namespace orvik::mcp {

// Said in each run tool's description, and in the refusal while it is off.
inline constexpr const char* kRunsOffText =
    "Agents may not start, read or stop runs: the user has not allowed it. Ask the user to turn "
    "on \"Let agents start and stop runs\" in Orvik (Settings → MCP).";

// list_runs {} → {runs: [{id, projectId, presetId, presetName, state, exitCode, signal,
// startedAt, endedAt, startedBy}]}
Result<nlohmann::json> list_runs_tool(const AppConfig& config, const nlohmann::json& arguments);
// start_run {projectId, presetId?} → {run}
Result<nlohmann::json> start_run_tool(const AppConfig& config, const nlohmann::json& arguments);
// read_run_output {runId, since?, maxBytes?} → {runId, text, next, dropped, state}
Result<nlohmann::json> read_run_output_tool(const AppConfig& config,
                                            const nlohmann::json& arguments);
// stop_run {runId} → {run}
Result<nlohmann::json> stop_run_tool(const AppConfig& config, const nlohmann::json& arguments);

}  // namespace orvik::mcp
