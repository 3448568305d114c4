#pragma once

#include "command_table.hpp"

namespace orvik {

// open_in_editor, run_in_terminal, filter_dirs, list_installed_font_families, git_status.
void register_system_commands(CommandTable& table);

}  // namespace orvik
