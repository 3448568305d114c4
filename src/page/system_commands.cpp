/*
 * Carries out the page's calls that reach the desktop and the file system: editors, terminals, new
 * project folders, templates, fonts, and facts about this program and its surroundings. The
 * handlers share no state of their own; each reads its arguments, hands them to a library function
 * and turns the result into JSON. Where a program or path may simply not be found, the answer is
 * null, while a step that fails answers with an error. Creating a project folder is the one call
 * with several steps, and it undoes the first when a later one fails.
 */
#include "page/system_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

#include "lib/base/error_codes.hpp"
#include "lib/base/json_text.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/records.hpp"
#include "lib/git/init.hpp"
#include "lib/launch/applications.hpp"
#include "lib/launch/launch.hpp"
#include "lib/system/dir_query.hpp"
#include "lib/system/font_query.hpp"
#include "lib/system/language.hpp"
#include "lib/system/new_folder.hpp"
#include "page/git_commands.hpp"

namespace orvik {

using nlohmann::json;

namespace {

// An error result, a standard exception and any other exception all end in the same fontListFailed
// error, each with the detail it has. Nothing thrown while listing or converting the families gets
// past this function to the caller.
CommandResult font_families() {
    const ErrorCode& failed = error_code("fontListFailed");
    try {
        auto families = list_installed_font_families();
        if (!families) return failed.with(families.error());
        json out = json::array();
        for (const auto& family : families.value()) out.push_back(json(to_json(family)));
        return out;
    } catch (const std::exception& error) {
        return failed.with(error.what());
    } catch (...) {
        return failed.with("unknown error");
    }
}

// Lets the page tell "nothing found" from a failed call: absence is a successful answer of null.
json path_or_null(const std::optional<std::string>& path) {
    return path ? json(*path) : json(nullptr);
}

}  // namespace

// Every argument is read before anything runs, so a malformed invocation
// is refused in the bridge's words and never half-performed.

CommandResult open_in_editor_command(const CommandArgs& args) {
    auto command = args.string("command");
    if (!command) return command.failure();
    auto editor_args = args.string_list("args");
    if (!editor_args) return editor_args.failure();
    auto path = args.string("path");
    if (!path) return path.failure();
    return null_or_error(open_in_editor(command.value(), editor_args.value(), path.value()));
}

namespace {

// The "terminal" argument: a terminal as the configuration stores it.
Result<TerminalConfig> terminal_argument(const CommandArgs& args) {
    auto value = args.value("terminal");
    if (!value) return value.failure();
    auto terminal = read_terminal_config_value(*value.value());
    // The reader's own message is wrapped as an argument error, so the page learns that "terminal"
    // was the argument at fault.
    if (!terminal) return args.invalid("terminal", terminal.error());
    return terminal.value();
}

}  // namespace

CommandResult run_in_terminal_command(const CommandArgs& args) {
    auto terminal = terminal_argument(args);
    if (!terminal) return terminal.failure();
    auto dir = args.string("dir");
    if (!dir) return dir.failure();
    auto command = args.string("command");
    if (!command) return command.failure();
    return null_or_error(run_in_terminal(terminal.value(), dir.value(), command.value()));
}

CommandResult open_terminal_command(const CommandArgs& args) {
    auto terminal = terminal_argument(args);
    if (!terminal) return terminal.failure();
    auto dir = args.string("dir");
    if (!dir) return dir.failure();
    return null_or_error(open_terminal_in(terminal.value(), dir.value()));
}

// Works in a fixed order: check all arguments, make the folder with its template, then set up Git
// inside it. The "git" and "template" values are optional, and null counts as missing for both.
CommandResult create_project_folder_command(const CommandArgs& args) {
    auto parent = args.string("parent");
    if (!parent) return parent.failure();
    auto name = args.string("name");
    if (!name) return name.failure();
    const json& raw = args.raw();
    // Points into the call's own JSON, or is null when the key is missing. The is_object() test
    // comes first because raw may be some other kind of value, on which [] with a key would not
    // work.
    const json* git = raw.is_object() && raw.contains("git") ? &raw["git"] : nullptr;
    if (git && !git->is_boolean() && !git->is_null()) {
        return args.invalid("git",
                            "invalid type: " + describe_unexpected(*git) + ", expected a boolean");
    }
    // Stays empty when no template is given, and is handed to create_project_folder in that state.
    std::string template_folder;
    if (raw.is_object() && raw.contains("template") && !raw["template"].is_null()) {
        auto given = args.string("template");
        if (!given) return given.failure();
        // A templates folder set as "~/templates" lists its templates from
        // the home folder (see list_templates); the copy is taken from there too.
        template_folder = expand_home_path(given.value());
    }
    auto made = create_project_folder(parent.value(), name.value(), template_folder);
    if (!made) return made.failure();
    bool committed = false;
    // The type is tested before get<bool>(), which throws on a JSON null, and null was let through
    // above.
    const bool with_git = git && git->is_boolean() && git->get<bool>();
    if (with_git) {
        auto repository = init_repository(made.value());
        if (!repository) {
            // Nothing half made is left: the folder goes with the failed step.
            std::error_code ignored;
            // Takes the template's copied files along with the folder. The overload with an error
            // code does not throw for a file system error, so the page still gets the Git error as
            // the reason even if the removal fails.
            std::filesystem::remove_all(made.value(), ignored);
            return error_code("gitInitFailed").with(repository.error());
        }
        // Kept apart from "git" in the answer, since a repository can be set up without a first
        // commit having been made.
        committed = repository->committed;
    }
    return json{{"path", made.value()},
                {"name", name.value()},
                {"git", with_git},
                {"committed", committed}};
}

// The folder goes through the same expand_home_path as the template in
// create_project_folder_command, so a path with "~" means the same place when listing and when
// copying.
CommandResult list_templates_command(const CommandArgs& args) {
    auto folder = args.string("folder");
    if (!folder) return folder.failure();
    return json(list_templates(expand_home_path(folder.value())));
}

// The answer has one entry for each item filter_dirs returns; which paths those are is decided
// there.
CommandResult filter_dirs_command(const CommandArgs& args) {
    auto paths = args.string_list("paths");
    if (!paths) return paths.failure();
    json out = json::array();
    for (const auto& dir : filter_dirs(paths.value())) out.push_back(json(to_json(dir)));
    return out;
}

CommandResult font_families_command(const CommandArgs&) { return font_families(); }

CommandResult version_command(const CommandArgs&) { return json(ORVIK_VERSION); }

CommandResult executable_path_command(const CommandArgs&) {
    // What an agent's configuration starts for `orvik mcp`: this very program.
    std::error_code error;
    // On Linux this link names the file of the running process, independent of the working
    // directory and of how the program was called. The error code form avoids an exception, and a
    // link that cannot be read gives null.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return json(nullptr);
    return json(path.string());
}

CommandResult log_error_command(const CommandArgs& args) {
    auto message = args.string("message");
    if (!message) return message.failure();
    // The message is passed as an argument, not as the format, so percent signs in it are printed
    // as they are. Printing stops at the first NUL character, if the message has one.
    std::fprintf(stderr, "orvik: page: %s\n", message.value().c_str());
    return json(nullptr);
}

CommandResult system_language_command(const CommandArgs&) { return json(system_language()); }

CommandResult system_terminal_command(const CommandArgs&) {
    return path_or_null(system_terminal_program());
}

// A command that cannot be resolved is not an error here: the page gets null.
CommandResult resolve_command_command(const CommandArgs& args) {
    auto command = args.string("command");
    if (!command) return command.failure();
    return path_or_null(resolve_command(command.value()));
}

// Unlike the lookups above, an entry that cannot be read is an error, and the reader's failure is
// passed on unchanged.
CommandResult desktop_entry_command(const CommandArgs& args) {
    auto path = args.string("path");
    if (!path) return path.failure();
    auto entry = read_desktop_entry(path.value());
    if (!entry) return entry.failure();
    return json{{"name", entry->name},
                {"exec", entry->exec},
                {"program", entry->program},
                {"args", entry->args}};
}

}  // namespace orvik
