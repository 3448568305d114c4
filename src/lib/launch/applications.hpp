#pragma once

// What the settings dialog learns about programs on this machine: where a
// bare command name would be found, which terminal launching would start, and
// what a chosen .desktop file stands for. Nothing here starts a program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.hpp"

namespace orvik {

// The absolute path a bare command name (no slash) resolves to on PATH, as
// starting it would find it; nullopt when it is not found or when `command`
// is empty, blank on either side, or already a path.
std::optional<std::string> resolve_command(const std::string& command);

// The terminal program a launch with the built-in terminal would start now,
// by name ("gnome-terminal"); nullopt when none of the known ones is found.
std::optional<std::string> system_terminal_program();

// An application as its desktop entry describes it.
struct DesktopEntry {
    std::string name;               // the unlocalised Name
    std::string exec;               // the Exec line, unescaped, field codes dropped
    std::string program;            // the program Exec starts
    std::vector<std::string> args;  // its arguments; "{path}" where a file or URL code stood
};

// Reads the [Desktop Entry] group of a desktop entry file's text. Errors (all
// desktopEntryUnreadable, the detail saying which): no such group, a Type
// other than Application, no Exec, an Exec whose quoting does not close.
Result<DesktopEntry> parse_desktop_entry(std::string_view text);

// Reads and parses the file at `path`. Only regular files of at most 1 MiB
// are read; opening never blocks on a pipe or device. Errors: the system's
// text of a failed read, or those of `parse_desktop_entry`.
Result<DesktopEntry> read_desktop_entry(const std::string& path);

}  // namespace orvik
