/*
 * Turns the page's calls about runs into calls on the RunManager, and the manager's events into
 * events for the page. A handler reads its arguments, returns the first failure it meets, and only
 * then touches the manager; the answer is the run as JSON, or null where there is nothing to tell.
 * Starting a run, opening a shell and opening a log read the configuration file afresh on each
 * call, so they act on what is stored at that moment.
 */
#include "page/run_commands.hpp"

#include <algorithm>
#include <cstdlib>

#include "lib/base/error_codes.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "lib/launch/launch.hpp"
#include "lib/runs/run_catalogue.hpp"
#include "page/activity_commands.hpp"

namespace orvik {

using nlohmann::json;

namespace {

// Output a page asks for at once: a whole ring (4 MiB) travels compressed.
constexpr std::size_t kDefaultReadBytes = 256 * 1024;
// 8 << 20 is 8388608 bytes, the most one run_read call can ask of the manager.
constexpr std::size_t kMaxReadBytes = 8u << 20;

Result<std::optional<double>> optional_number(const CommandArgs& args, const char* key) {
    if (!args.raw().is_object() || !args.raw().contains(key) || args.raw()[key].is_null()) {
        return std::optional<double>{};
    }
    auto value = args.number(key);
    if (!value) return value.failure();
    return std::optional<double>(value.value());
}

// Follows optional_number for text: missing and null are a success without a value, and a value of
// the wrong type is a failure.
Result<std::optional<std::string>> optional_string(const CommandArgs& args, const char* key) {
    if (!args.raw().is_object() || !args.raw().contains(key) || args.raw()[key].is_null()) {
        return std::optional<std::string>{};
    }
    auto value = args.string(key);
    if (!value) return value.failure();
    return std::optional<std::string>(value.value());
}

// Brings a size into 1..1000 or falls back: 80.9 gives 80, 5000 gives 1000, 0.5 gives the
// fallback. The negated test also sends NaN to the fallback. The upper limit is applied before the
// cast, since converting a double that does not fit an unsigned short is undefined.
unsigned short terminal_size(std::optional<double> value, unsigned short fallback) {
    if (!value || !(*value >= 1)) return fallback;
    return static_cast<unsigned short>(std::min(*value, 1000.0));
}

}  // namespace

void forward_run_events(runs::RunManager& manager, EventEmitter emit) {
    if (!emit) return;
    manager.set_listener([emit = std::move(emit)](const runs::RunEvent& event) {
        // An output event carries only the run's id and its byte total, not the text; the text is
        // had through run_read_command. Other kinds send the whole run.
        if (event.kind == runs::RunEvent::Kind::output) {
            emit(kRunOutputEvent, json{{"runId", event.run.id}, {"total", event.run.output_bytes}});
        } else {
            emit(kRunChangedEvent,
                 json{{"run", runs::run_json(event.run)}, {"forgotten", event.forgotten}});
        }
    });
}

CommandResult run_start_command(runs::RunManager& manager, const CommandArgs& args) {
    auto project = args.string("projectId");
    if (!project) return project.failure();
    auto preset = optional_string(args, "presetId");
    if (!preset) return preset.failure();
    auto columns = optional_number(args, "columns");
    if (!columns) return columns.failure();
    auto rows = optional_number(args, "rows");
    if (!rows) return rows.failure();
    auto path = config_path();
    if (!path) return path.failure();
    auto config = read_config(path.value());
    if (!config) return config.failure();
    auto request = runs::run_request_for(*config.value(), project.value(), preset.value());
    if (!request) return request.failure();
    // The sizes already in the request serve as fallbacks, so a missing or too small value leaves
    // them as run_request_for set them.
    request->columns = terminal_size(columns.value(), request->columns);
    request->rows = terminal_size(rows.value(), request->rows);
    auto started = manager.start(request.value());
    if (!started) return started.failure();
    // Recorded only after the start has succeeded, so a refused start does not count as use of the
    // project.
    record_activity_now(started->project_id, activity::Kind::run);
    return runs::run_json(started.value());
}

CommandResult run_shell_command(runs::RunManager& manager, const CommandArgs& args) {
    auto project_id = args.string("projectId");
    if (!project_id) return project_id.failure();
    auto path = config_path();
    if (!path) return path.failure();
    auto config = read_config(path.value());
    if (!config) return config.failure();
    // Points into the configuration held by `config`, which must therefore stay alive until the
    // request has been filled.
    const Project* project = nullptr;
    for (const auto& candidate : config.value()->projects) {
        if (candidate.id == project_id.value()) project = &candidate;
    }
    if (!project) return error_code("projectNotFound").with(project_id.value());
    runs::RunRequest request;
    request.project_id = project->id;
    // The tab is named after the shell it runs.
    const char* shell = std::getenv("SHELL");
    // An unset and an empty SHELL are treated alike. The pointer is tested before its first
    // character is read.
    const std::string shell_path = shell && *shell ? shell : "/bin/bash";
    // For "/usr/bin/zsh" the last slash is at 8, so the name starts at 9: "zsh". Without a slash
    // rfind gives npos, adding 1 wraps to 0, and the whole text is the name.
    request.preset_name = shell_path.substr(shell_path.rfind('/') + 1);
    request.folder = project->path;
    // The command is a fixed constant; shell_path only supplies the name above.
    request.command = kInteractiveShellCommand;
    auto started = manager.start(request);
    if (!started) return started.failure();
    return runs::run_json(started.value());
}

CommandResult run_open_log_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    const auto run = manager.find(id.value());
    if (!run) return error_code("runNotFound").with(id.value());
    // The run exists but has no log file, which the page is told apart from an unknown run.
    if (run->log_path.empty()) return error_code("runHasNoLog").with(id.value());
    auto path = config_path();
    if (!path) return path.failure();
    auto config = read_config(path.value());
    if (!config) return config.failure();
    const EditorPreset* editor = nullptr;
    for (const auto& project : config.value()->projects) {
        if (project.id == run->project_id) editor = effective_editor(*config.value(), project);
    }
    // Also reached when the project still exists but effective_editor gave no editor for it.
    if (!editor) {
        // A project that is gone: the default editor, if there is one.
        for (const auto& candidate : config.value()->editors) {
            // The optional id is tested first, because it may only be dereferenced when a default
            // editor is set.
            if (config.value()->default_editor_id &&
                candidate.id == *config.value()->default_editor_id) {
                editor = &candidate;
            }
        }
    }
    if (!editor) return error_code("editorNotConfigured").with();
    return null_or_error(open_file_in_editor(editor->command, editor->args, run->log_path));
}

CommandResult run_stop_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    return null_or_error(manager.stop(id.value()));
}

CommandResult run_restart_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    auto started = manager.restart(id.value());
    if (!started) return started.failure();
    return runs::run_json(started.value());
}

CommandResult run_input_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    auto data = args.string("data");
    if (!data) return data.failure();
    return null_or_error(manager.write_input(id.value(), data.value()));
}

CommandResult run_resize_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    auto columns = args.number("columns");
    if (!columns) return columns.failure();
    auto rows = args.number("rows");
    if (!rows) return rows.failure();
    // Both sizes are required here, and this handler knows no current size to fall back on: a
    // value below 1 is passed on as 0, and it is for resize to decide what that means.
    return null_or_error(manager.resize(id.value(), terminal_size(columns.value(), 0),
                                        terminal_size(rows.value(), 0)));
}

CommandResult run_read_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    auto since = optional_number(args, "since");
    if (!since) return since.failure();
    auto max = optional_number(args, "maxBytes");
    if (!max) return max.failure();
    auto lines = optional_number(args, "lastLines");
    if (!lines) return lines.failure();
    // A missing or negative offset becomes 0, which keeps a negative double out of the cast to an
    // unsigned type.
    const auto from = static_cast<std::uint64_t>(std::max(0.0, since.value().value_or(0)));
    // A missing maxBytes gives 262144, 0 is raised to 1, and 20000000 is lowered to 8388608.
    const auto bytes = static_cast<std::size_t>(
        std::clamp(max.value().value_or(static_cast<double>(kDefaultReadBytes)), 1.0,
                   static_cast<double>(kMaxReadBytes)));
    // A view asks for no more lines than its terminal keeps.
    const auto last_lines =
        static_cast<std::size_t>(std::clamp(lines.value().value_or(0), 0.0, 1e6));
    // A missing or negative lastLines arrives here as 0, and larger values stop at one million.
    // Fractions are dropped by the casts.
    auto output = manager.read(id.value(), from, bytes, last_lines);
    if (!output) return output.failure();
    return runs::output_json(output.value());
}

// Without runs the answer is an empty array, not null.
CommandResult run_list_command(runs::RunManager& manager, const CommandArgs&) {
    json out = json::array();
    for (const auto& run : manager.list()) out.push_back(runs::run_json(run));
    return out;
}

CommandResult run_forget_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    return null_or_error(manager.forget(id.value()));
}

}  // namespace orvik
