/*
 * Turns JSON commands about runs into calls on a RunManager and its answers back into JSON.
 * Handlers check their arguments first and return the first failure before they touch the manager;
 * starting also reads the configuration to resolve the project and preset. No state is kept here
 * between calls, since it lives in the manager passed in. News the other way reaches the page
 * through the listener that forward_run_events installs.
 */
#include "run_commands.hpp"

#include <algorithm>

#include "activity_commands.hpp"
#include "config_store.hpp"
#include "runs/run_catalogue.hpp"

namespace orvik {

using nlohmann::json;

namespace {

// Output a page asks for at once: a whole ring (4 MiB) travels compressed.
constexpr std::size_t kDefaultReadBytes = 256 * 1024;
constexpr std::size_t kMaxReadBytes = 8u << 20;

// Has three outcomes, so callers test twice: a failure when args.number refuses the value, an
// empty optional when the key is absent or null, otherwise the number.
Result<std::optional<double>> optional_number(const CommandArgs& args, const char* key) {
    if (!args.raw().is_object() || !args.raw().contains(key) || args.raw()[key].is_null()) {
        return std::optional<double>{};
    }
    auto value = args.number(key);
    if (!value) return value.failure();
    return std::optional<double>(value.value());
}

// Splits absent from wrong as optional_number does; a null presetId thus means the project's
// default preset and not an error.
Result<std::optional<std::string>> optional_string(const CommandArgs& args, const char* key) {
    if (!args.raw().is_object() || !args.raw().contains(key) || args.raw()[key].is_null()) {
        return std::optional<std::string>{};
    }
    auto value = args.string(key);
    if (!value) return value.failure();
    return std::optional<std::string>(value.value());
}

// The negated comparison sends NaN to the fallback too, and the cap comes before the cast so that
// the value fits. 0.5 gives the fallback, 120.7 gives 120 and 5000 gives 1000.
unsigned short terminal_size(std::optional<double> value, unsigned short fallback) {
    if (!value || !(*value >= 1)) return fallback;
    return static_cast<unsigned short>(std::min(*value, 1000.0));
}

}  // namespace

// Replaces the listener set before, while an empty `emit` leaves it in place. `emit` often runs on
// the manager's own thread, so it must not wait for that thread.
void forward_run_events(runs::RunManager& manager, EventEmitter emit) {
    if (!emit) return;
    manager.set_listener([emit = std::move(emit)](const runs::RunEvent& event) {
        // Carries the byte count and no text: the page fetches the text with run_read_command, and
        // that read is what allows the next output event.
        if (event.kind == runs::RunEvent::Kind::output) {
            emit(kRunOutputEvent, json{{"runId", event.run.id}, {"total", event.run.output_bytes}});
        } else {
            emit(kRunChangedEvent, json{{"run", runs::run_json(event.run)}, {"forgotten", event.forgotten}});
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
    if (!config) return fail_coded("loadConfigFailed", "配置文件解析失败: " + config.error(), config.error());
    auto request = runs::run_request_for(*config.value(), project.value(), preset.value());
    if (!request) return request.failure();
    // The size in the request stands when the page names none or one below 1.
    request->columns = terminal_size(columns.value(), request->columns);
    request->rows = terminal_size(rows.value(), request->rows);
    auto started = manager.start(request.value());
    if (!started) return started.failure();
    // Reached only once the run has started, so a refused start leaves no activity behind.
    record_activity_now(started->project_id, activity::Kind::run);
    return runs::run_json(started.value());
}

CommandResult run_stop_command(runs::RunManager& manager, const CommandArgs& args) {
    auto id = args.string("runId");
    if (!id) return id.failure();
    return null_or_error(manager.stop(id.value()));
}

// Repeats the request the manager kept; the configuration is not read again, so a preset edited
// since is not picked up.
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
    // A size below 1 becomes 0, which resize ignores while still reporting success.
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
    // An absent or negative offset reads from the start of the output; a fraction is cut off.
    const auto from = static_cast<std::uint64_t>(std::max(0.0, since.value().value_or(0)));
    const auto bytes = static_cast<std::size_t>(
        std::clamp(max.value().value_or(static_cast<double>(kDefaultReadBytes)), 1.0,
                   static_cast<double>(kMaxReadBytes)));
    auto output = manager.read(id.value(), from, bytes);
    if (!output) return output.failure();
    return runs::output_json(output.value());
}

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
