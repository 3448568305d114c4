#include "page/page_verbs.hpp"

#include <memory>
#include <utility>

#include "lib/base/error_codes.hpp"
#include "page/activity_commands.hpp"
#include "page/config_commands.hpp"
#include "page/config_follower.hpp"
#include "page/git_commands.hpp"
#include "page/run_commands.hpp"
#include "page/system_commands.hpp"
#include "page/trust_commands.hpp"

namespace orvik {

using nlohmann::json;

namespace {

Error no_window() { return error_code("noWindow").with(); }

CommandHandler or_no_window(CommandHandler run) {
    if (run) return run;
    return [](const CommandArgs&) -> CommandResult { return no_window(); };
}

CommandLaterHandler or_no_window(CommandLaterHandler run) {
    if (run) return run;
    return [](const CommandArgs&, AnswerLater answer) { answer(no_window()); };
}

// Both colour verbs end in the one painter; `scale` turns their channels into 0..1.
CommandHandler paint_verb(std::function<Status(const Colour&, bool)> paint, double scale,
                          bool with_view) {
    return [paint = std::move(paint), scale, with_view](const CommandArgs& args) -> CommandResult {
        auto colour = colour_argument(args);
        if (!colour) return colour.failure();
        if (!paint) return no_window();
        const Colour c = colour.value();
        return null_or_error(paint(
            Colour{c.red / scale, c.green / scale, c.blue / scale, c.alpha / scale}, with_view));
    };
}

}  // namespace

Result<Colour> colour_argument(const CommandArgs& args) {
    double channels[4];
    const char* keys[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
        auto value = args.number(keys[i]);
        if (!value) return value.failure();
        channels[i] = value.value();
    }
    return Colour{channels[0], channels[1], channels[2], channels[3]};
}

PageVerbs make_page_verbs(EventEmitter emit, mcp::SharedMcpState mcp_state, WindowVerbs window) {
    // The state some verbs share: the page's view of the configuration file,
    // the Git answers per repository, the running repository searches.
    auto config = std::make_shared<WindowConfig>(emit);
    auto git = std::make_shared<GitStatusCache>();
    auto scans = std::make_shared<RepoScans>();

    PageVerbs verbs;
    CommandTable& invoke = verbs.commands;
    CommandTable& shell = verbs.services;

    // --- invoke(): the commands
    //
    // The configuration: in the order the page sent them, off the window's thread.
    invoke.add("load_config", in_order([config](const CommandArgs& a) {
                   return load_config_command(*config, a);
               }));
    invoke.add("save_config", in_order([config](const CommandArgs& a) {
                   return save_config_command(*config, a);
               }));
    // Another process's writes reach the page too. Without a page to tell
    // (tests, a window already gone) there is nothing to follow.
    std::shared_ptr<ConfigFollower> follower;
    if (emit) follower = std::make_shared<ConfigFollower>(config, emit);
    invoke.add("config_check", on_worker([follower](const CommandArgs&) -> CommandResult {
                   if (follower) follower->check();
                   return nlohmann::json(nullptr);
               }));
    invoke.add("export_config", in_order(export_config_command));
    invoke.add("inspect_backup", in_order(inspect_backup_command));
    invoke.add("import_config", in_order([config](const CommandArgs& a) {
                   return import_config_command(*config, a);
               }));
    // Handing a file to the editor is quick. A terminal launch waits up to a
    // second to see whether the terminal could open its window, which would
    // freeze the window for that second on its own thread.
    invoke.add("open_in_editor", at_once(open_in_editor_command));
    invoke.add("run_in_terminal", on_worker(run_in_terminal_command));
    invoke.add("open_terminal", on_worker(open_terminal_command));
    // Copying a template and a first commit may take a while.
    invoke.add("create_project_folder", on_worker(create_project_folder_command));
    invoke.add("list_templates", on_worker(list_templates_command));
    // The window asks about every project folder at once, and a folder on a
    // slow or unreachable mount can hold stat() for a long time.
    invoke.add("filter_dirs", on_worker(filter_dirs_command));
    // Reads every font file.
    invoke.add("list_installed_font_families", on_worker(font_families_command));
    // The first look at a large repository reads its whole working tree.
    invoke.add("git_status",
               on_worker([git](const CommandArgs& a) { return git_status_command(*git, a); }));
    invoke.add("scan_repositories", on_worker([scans, emit](const CommandArgs& a) {
                   return scan_repositories_command(*scans, emit, a);
               }));
    invoke.add("cancel_repository_scan", at_once([scans](const CommandArgs& a) {
                   return cancel_repository_scan_command(*scans, a);
               }));
    invoke.add("get_mcp_status", at_once([mcp_state](const CommandArgs&) -> CommandResult {
                   return mcp::to_json(mcp::get_mcp_status(*mcp_state));
               }));
    // The title bar's colour, channels 0..1.
    invoke.add("set_window_background_color", at_once(paint_verb(window.paint, 1, false)));

    // Runs: one manager per process, shared with the agent server.
    runs::RunManager& runs = runs::process_runs();
    forward_run_events(runs, emit);
    // Starting waits for the fork on the manager's thread, restarting for the
    // old run to end, reading may answer megabytes: on a worker.
    invoke.add("run_start",
               on_worker([&runs](const CommandArgs& a) { return run_start_command(runs, a); }));
    invoke.add("run_restart",
               on_worker([&runs](const CommandArgs& a) { return run_restart_command(runs, a); }));
    invoke.add("run_read",
               on_worker([&runs](const CommandArgs& a) { return run_read_command(runs, a); }));
    invoke.add("run_stop",
               at_once([&runs](const CommandArgs& a) { return run_stop_command(runs, a); }));
    invoke.add("run_input",
               at_once([&runs](const CommandArgs& a) { return run_input_command(runs, a); }));
    invoke.add("run_resize",
               at_once([&runs](const CommandArgs& a) { return run_resize_command(runs, a); }));
    invoke.add("run_list",
               at_once([&runs](const CommandArgs& a) { return run_list_command(runs, a); }));
    invoke.add("run_shell",
               on_worker([&runs](const CommandArgs& a) { return run_shell_command(runs, a); }));
    invoke.add("run_open_log",
               at_once([&runs](const CommandArgs& a) { return run_open_log_command(runs, a); }));
    invoke.add("run_forget",
               at_once([&runs](const CommandArgs& a) { return run_forget_command(runs, a); }));

    // How projects are used: a small file of its own, written off the window's thread.
    invoke.add("activity_load", in_order(activity_load_command));
    invoke.add("activity_record", in_order(activity_record_command));
    invoke.add("activity_carry_over", in_order(activity_carry_over_command));

    // Preset commands agents wrote, until the user has seen them: a small file of its own.
    invoke.add("agent_commands_load", in_order(agent_commands_load_command));
    invoke.add("agent_commands_approve", in_order(agent_commands_approve_command));

    // --- shell(): the services
    //
    // The native dialogs answer once the user has chosen; the window runs on.
    shell.add("dialog.open", answers_later(or_no_window(window.open_dialog)));
    shell.add("dialog.save", answers_later(or_no_window(window.save_dialog)));
    shell.add("opener.openUrl", at_once(or_no_window(window.open_url)));
    shell.add("opener.openPath", at_once(or_no_window(window.open_path)));
    shell.add("app.version", at_once(version_command));
    shell.add("app.executablePath", at_once(executable_path_command));
    shell.add("app.logError", at_once(log_error_command));
    shell.add("app.systemLanguage", at_once(system_language_command));
    shell.add("app.homeDir", at_once(or_no_window(window.home_dir)));
    shell.add("app.answerQuit", at_once(or_no_window(window.answer_quit)));
    shell.add("terminal.system", at_once(system_terminal_command));
    shell.add("path.resolve", at_once(resolve_command_command));
    shell.add("desktopEntry.read", at_once(desktop_entry_command));
    // The window and the web view together, channels 0..255.
    shell.add("window.setBackgroundColor", at_once(paint_verb(window.paint, 255, true)));
    return verbs;
}

}  // namespace orvik
