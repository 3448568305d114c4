#pragma once

// The page's verbs about this machine: launching, folders, fonts, and what
// the settings dialog shows about programs. Listed with every other verb in
// src/page/page_verbs.cpp.

#include "page/command_table.hpp"

namespace orvik {

// open_in_editor {command, args, path} → null.
CommandResult open_in_editor_command(const CommandArgs& args);
// run_in_terminal {terminal, dir, command} → null.
CommandResult run_in_terminal_command(const CommandArgs& args);
// open_terminal {terminal, dir} → null: the user's shell in the folder.
CommandResult open_terminal_command(const CommandArgs& args);
// create_project_folder {parent, name, git?, template?} → {path, name, git,
// committed}: a new folder, from a template, as a Git repository.
CommandResult create_project_folder_command(const CommandArgs& args);
// list_templates {folder} → the names of the templates in it.
CommandResult list_templates_command(const CommandArgs& args);
// filter_dirs {paths} → the folders among them.
CommandResult filter_dirs_command(const CommandArgs& args);
// list_installed_font_families {} → [{family, aliases}].
CommandResult font_families_command(const CommandArgs& args);

// app.executablePath → the running program's path, or null.
CommandResult executable_path_command(const CommandArgs& args);
// app.version → "1.0.0".
CommandResult version_command(const CommandArgs& args);
// app.logError {message} → null; the page's own failure, on standard error.
CommandResult log_error_command(const CommandArgs& args);
// app.systemLanguage → system_language() (lib/system/language.hpp).
CommandResult system_language_command(const CommandArgs& args);
// terminal.system → the terminal program a launch would start, or null.
CommandResult system_terminal_command(const CommandArgs& args);
// path.resolve {command} → where the command is found on PATH, or null.
CommandResult resolve_command_command(const CommandArgs& args);
// desktopEntry.read {path} → {name, exec, program, args}.
CommandResult desktop_entry_command(const CommandArgs& args);

}  // namespace orvik
