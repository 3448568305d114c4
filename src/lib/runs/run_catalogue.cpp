/*
 * Translates between the stored catalogue, the run manager and JSON. run_request_for resolves ids
 * to a command and folder before a start; run_json and output_json turn what the manager reports
 * into objects for the page. The functions keep no state.
 */
#include "lib/runs/run_catalogue.hpp"

#include "lib/base/error_codes.hpp"
#include "lib/base/text.hpp"

namespace orvik::runs {

using nlohmann::json;

Result<RunRequest> run_request_for(const AppConfig& config, const std::string& project_id,
                                   const std::optional<std::string>& preset_id) {
    const Project* project = nullptr;
    for (const auto& candidate : config.projects) {
        if (candidate.id == project_id) {
            project = &candidate;
            break;
        }
    }
    if (!project) return error_code("projectNotFound").with(project_id);
    // The default stands in only when no preset is named. A named preset the project lacks does
    // not fall back to it, but ends in launchCommandEmpty below.
    const std::optional<std::string>& wanted = preset_id ? preset_id : project->default_preset_id;
    const LaunchPreset* preset = nullptr;
    if (wanted) {
        for (const auto& candidate : project->presets) {
            if (candidate.id == *wanted) {
                preset = &candidate;
                break;
            }
        }
    }
    if (!preset || trim(preset->command).empty()) return error_code("launchCommandEmpty").with();
    // The terminal size and starter are not set here and keep the values of a fresh RunRequest,
    // which the caller may then change.
    RunRequest request;
    request.project_id = project->id;
    request.preset_id = preset->id;
    request.preset_name = preset->name;
    request.folder = project->path;
    request.command = preset->command;
    return request;
}

// Fields that do not fit the state are null instead of a leftover default: a run killed by signal
// 9 has signal 9 and a null exitCode, and one still running has both null.
json run_json(const RunInfo& run) {
    const bool killed = run.state == RunState::killed;
    const bool exited = run.state == RunState::exited;
    return json{
        {"id", run.id},
        {"projectId", run.project_id},
        {"presetId", run.preset_id},
        {"presetName", run.preset_name},
        {"command", run.command},
        {"folder", run.folder},
        {"startedBy", to_string(run.starter)},
        {"startedAt", run.started_ms},
        {"endedAt", run.ended_ms ? json(*run.ended_ms) : json(nullptr)},
        {"state", to_string(run.state)},
        {"exitCode", exited ? json(run.exit_code) : json(nullptr)},
        {"signal", killed ? json(run.signal) : json(nullptr)},
        {"signalName", killed ? json(signal_name(run.signal)) : json(nullptr)},
        {"error", run.state == RunState::failed ? json(run.error) : json(nullptr)},
        {"errorCode", run.state == RunState::failed ? json(run.error_code) : json(nullptr)},
        {"errorDetail", run.state == RunState::failed ? json(run.error_detail) : json(nullptr)},
        {"stopping", run.stopping},
        {"logPath", run.log_path.empty() ? json(nullptr) : json(run.log_path)},
        {"outputBytes", run.output_bytes},
        {"revision", run.revision},
    };
}

json output_json(const OutputText& output) {
    return json{{"text", output.text},
                {"from", output.from},
                {"next", output.next},
                {"total", output.total},
                {"dropped", output.dropped}};
}

}  // namespace orvik::runs
