#include "mcp/run_tools.hpp"

#include <algorithm>
#include <cstdio>

#include "lib/runs/output_ring.hpp"
#include "lib/runs/run_catalogue.hpp"
#include "lib/runs/run_manager.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/tool_arguments.hpp"

namespace orvik::mcp {

using nlohmann::json;

namespace {

constexpr std::size_t kDefaultReadBytes = 64 * 1024;
constexpr std::size_t kMaxReadBytes = 1024 * 1024;

// What an agent is told of a run: the page's view without the folder, the
// command and the log's place, which it has no need of.
json agent_view(const runs::RunInfo& run) {
    json view = runs::run_json(run);
    for (const char* key : {"folder", "command", "logPath", "error", "errorCode", "outputBytes"}) {
        view.erase(key);
    }
    if (run.state == runs::RunState::failed) view["error"] = run.error;
    return view;
}

Result<std::string> run_id(const json& arguments) {
    auto id = non_blank_string(arguments, "runId");
    if (!id) return fail("runId is required.");
    return *id;
}

// A byte count argument: absent or null is the default; anything else must be
// a whole number that is not negative.
Result<std::uint64_t> count_argument(const json& arguments, const char* key,
                                     std::uint64_t fallback) {
    const json* value = member(arguments, key);
    if (!value || value->is_null()) return fallback;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return fail(std::string("Invalid argument ") + key + ": expected a non-negative integer.");
}

void log_agent(const char* what, const runs::RunInfo& run, const AppConfig& config) {
    std::string title = run.project_id;
    for (const auto& project : config.projects) {
        if (project.id == run.project_id) title = project.title;
    }
    std::fprintf(stderr, "orvik: an agent %s %s of %s (%s)\n", what, run.id.c_str(), title.c_str(),
                 run.preset_name.c_str());
}

// The runs agents may see: those of presets. A shell the user opened in the
// run panel is theirs alone (what they type and read there can hold
// secrets), so to an agent it does not exist.
bool agent_may_see(const runs::RunInfo& run) { return !run.preset_id.empty(); }

Status check_agent_may_see(const std::string& id) {
    const auto run = runs::process_runs().find(id);
    if (!run || !agent_may_see(*run)) return fail("Run not found: " + id);
    return ok_status();
}

}  // namespace

Result<json> list_runs_tool(const AppConfig& config, const json&) {
    if (!config.agent_runs_allowed) return fail(kRunsOffText);
    json list = json::array();
    for (const auto& run : runs::process_runs().list()) {
        if (agent_may_see(run)) list.push_back(agent_view(run));
    }
    return tool_result(json{{"runs", std::move(list)}});
}

Result<json> start_run_tool(const AppConfig& config, const json& arguments) {
    if (!config.agent_runs_allowed) return fail(kRunsOffText);
    auto project_id = non_blank_string(arguments, "projectId");
    if (!project_id) return fail("projectId is required.");
    std::optional<std::string> preset_id = non_blank_string(arguments, "presetId");
    // The launch button's rules and texts: a preset stored in the catalogue, never a command.
    auto request = runs::run_request_for(config, *project_id, preset_id);
    if (!request) return fail(request.error());
    request->starter = runs::Starter::agent;
    auto started = runs::process_runs().start(request.value());
    if (!started) return fail(started.error());
    log_agent("started", started.value(), config);
    return tool_result(json{{"run", agent_view(started.value())}});
}

Result<json> read_run_output_tool(const AppConfig& config, const json& arguments) {
    if (!config.agent_runs_allowed) return fail(kRunsOffText);
    auto id = run_id(arguments);
    if (!id) return id.failure();
    if (auto seen = check_agent_may_see(id.value()); !seen) return seen.failure();
    auto since = count_argument(arguments, "since", 0);
    if (!since) return since.failure();
    auto max = count_argument(arguments, "maxBytes", kDefaultReadBytes);
    if (!max) return max.failure();
    const auto bytes =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(max.value(), 1, kMaxReadBytes));
    auto output = runs::process_runs().read(id.value(), since.value(), bytes);
    if (!output) return fail(output.error());
    const auto run = runs::process_runs().find(id.value());
    return tool_result(json{{"runId", id.value()},
                            {"text", runs::strip_control_sequences(output->text)},
                            {"next", output->next},
                            {"dropped", output->dropped},
                            {"more", output->next < output->total},
                            {"state", run ? runs::to_string(run->state) : "unknown"}});
}

Result<json> stop_run_tool(const AppConfig& config, const json& arguments) {
    if (!config.agent_runs_allowed) return fail(kRunsOffText);
    auto id = run_id(arguments);
    if (!id) return id.failure();
    if (auto seen = check_agent_may_see(id.value()); !seen) return seen.failure();
    if (auto stopped = runs::process_runs().stop(id.value()); !stopped)
        return fail(stopped.error());
    const auto run = runs::process_runs().find(id.value());
    if (!run) return fail("Run not found: " + id.value());
    log_agent("stopped", *run, config);
    return tool_result(json{{"run", agent_view(*run)}});
}

}  // namespace orvik::mcp
