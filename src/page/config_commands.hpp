#pragma once

// The page's configuration verbs: load_config, save_config, export_config,
// import_config. They share the page's view of the file (WindowConfig), run
// one after another in the order the page sent them, and are listed with
// every other verb in src/page/page_verbs.cpp.

#include <string>

#include "page/command_table.hpp"
#include "page/config_window.hpp"

namespace orvik {

// load_config {} → the configuration, as JSON text.
Result<std::string> load_config_command(WindowConfig& window, const CommandArgs& args);
// save_config {config} → null; merged with another writer's change when the
// file changed since the page's document.
CommandResult save_config_command(WindowConfig& window, const CommandArgs& args);
// export_config {targetPath} → null.
CommandResult export_config_command(const CommandArgs& args);
// inspect_backup {sourcePath} → {projects, categories, editors}: what an
// import of the file would bring, or the import's refusal.
CommandResult inspect_backup_command(const CommandArgs& args);
// import_config {sourcePath} → the imported configuration, as JSON text.
Result<std::string> import_config_command(WindowConfig& window, const CommandArgs& args);

}  // namespace orvik
