#pragma once

// Opening a project in an editor and running its launch command in a
// terminal window. Programs are started directly, never through a shell, and
// every child is reaped in the background so none is left as a zombie.

#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"

namespace orvik {

// The folder a project's launch or editor runs in: `path` with a leading "~"
// expanded, which must then be absolute and name a folder that exists.
// Errors: folderNotAbsolute, folderMissing (lib/base/error_codes.hpp).
Result<std::string> project_folder(const std::string& path);

// Starts `command` (as given: not trimmed, looked up on PATH when it has no
// slash) with `args`, each "{path}" in them replaced by `path`, and returns
// once the process exists.
// Errors: editorCommandEmpty, editorStartFailed (the system's text of
// EINVAL for a NUL in the command, an argument or the path), and those of
// project_folder.
Status open_in_editor(const std::string& command, const std::vector<std::string>& args,
                      const std::string& path);

// The same for a file Orvik made (a run's log), which must be an absolute path
// to a regular file. Errors: editorCommandEmpty, editorStartFailed.
Status open_file_in_editor(const std::string& command, const std::vector<std::string>& args,
                           const std::string& file);

// The command that gives an interactive shell of the user's own: what a
// terminal "in the folder" or a shell tab runs.
inline constexpr const char* kInteractiveShellCommand = "exec \"${SHELL:-/bin/bash}\"";

// The terminal opened in `dir` with the user's shell and no command. Errors:
// those of run_in_terminal.
Status open_terminal_in(const TerminalConfig& terminal, const std::string& dir);

// Writes a launch script that enters `dir` and runs `command`, and hands it
// to the chosen terminal program; the script removes itself when it runs,
// or is removed here when the terminal fails. Errors: launchCommandEmpty,
// launchScriptFailed (the system's text of a failed file step; EINVAL for a
// NUL in `dir` or `command`), terminalNotFound, terminalStartFailed,
// terminalFailed, and those of project_folder.
Status run_in_terminal(const TerminalConfig& terminal, const std::string& dir,
                       const std::string& command);

// The pieces of the two commands, open for tests.

std::vector<std::string> expand_path_placeholders(const std::vector<std::string>& args,
                                                  const std::string& path);

// "#!/bin/bash", the removal of the script itself (at `script`), a cd into
// `dir` that ends the script with status 1 when it fails, and `command` as
// given.
std::string launch_script_text(const std::string& script, const std::string& dir,
                               const std::string& command);

// "$XDG_RUNTIME_DIR/orvik" when that folder exists, else
// "$TMPDIR/orvik-launch", else "/tmp/orvik-launch".
std::string launch_folder();

// Writes a new script, readable and executable by the user alone, into the
// launch folder (created private if needed, or a private one with a unique
// name beside it when that name belongs to someone else); returns its
// path. A NUL in `dir` or `command` is refused with the system's text of
// EINVAL.
Result<std::string> write_launch_script(const std::string& dir, const std::string& command);

// The program to hand a script to: the trimmed command of a "custom"
// terminal, else the first system terminal found on PATH (nullopt when none).
std::optional<std::string> choose_terminal_program(const TerminalConfig& terminal);

// The first executable regular file called `name` in the folders of PATH
// (the usual system folders when PATH is unset), as "{folder}/{name}".
std::optional<std::string> find_on_path(const std::string& name);

// The arguments (after the program name) that make `program` run `script`.
std::vector<std::string> terminal_arguments(const std::string& program, const std::string& script);

}  // namespace orvik
