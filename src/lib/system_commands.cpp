#include "system_commands.hpp"

#include <exception>

#include "config.hpp"
#include "dir_query.hpp"
#include "font_query.hpp"
#include "git_commands.hpp"
#include "launch.hpp"

namespace orvik {

using nlohmann::json;

namespace {

CommandResult font_families() {
    static constexpr const char* kPrefix = "读取系统字体列表失败: ";
    try {
        auto families = list_installed_font_families();
        if (!families) return fail(kPrefix + families.error());
        json out = json::array();
        for (const auto& family : families.value()) out.push_back(json(to_json(family)));
        return out;
    } catch (const std::exception& error) {
        return fail(kPrefix + std::string(error.what()));
    } catch (...) {
        return fail(kPrefix + std::string("unknown error"));
    }
}

}  // namespace

void register_system_commands(CommandTable& table) {
    // Every argument is read before anything runs, so a malformed invocation
    // is refused in the bridge's words and never half-performed.
    table.add("open_in_editor", [](const CommandArgs& args) -> CommandResult {
        auto command = args.string("command");
        if (!command) return fail(command.error());
        auto editor_args = args.string_list("args");
        if (!editor_args) return fail(editor_args.error());
        auto path = args.string("path");
        if (!path) return fail(path.error());
        return null_or_error(open_in_editor(command.value(), editor_args.value(), path.value()));
    });

    table.add("run_in_terminal", [](const CommandArgs& args) -> CommandResult {
        auto value = args.value("terminal");
        if (!value) return fail(value.error());
        auto terminal = read_terminal_config_value(*value.value());
        if (!terminal) return fail(args.invalid("terminal", terminal.error()));
        auto dir = args.string("dir");
        if (!dir) return fail(dir.error());
        auto command = args.string("command");
        if (!command) return fail(command.error());
        return null_or_error(run_in_terminal(terminal.value(), dir.value(), command.value()));
    });

    // Blocking: the window asks about every project folder at once, and a folder on a slow or
    // unreachable mount can hold stat() for a long time.
    table.add(
        "filter_dirs",
        [](const CommandArgs& args) -> CommandResult {
            auto paths = args.string_list("paths");
            if (!paths) return fail(paths.error());
            json out = json::array();
            for (const auto& dir : filter_dirs(paths.value())) out.push_back(json(to_json(dir)));
            return out;
        },
        /*blocking=*/true);

    table.add(
        "list_installed_font_families", [](const CommandArgs&) { return font_families(); },
        /*blocking=*/true);

    register_git_status_command(table);
}

}  // namespace orvik
