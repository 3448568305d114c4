/*
 * Turns the page's argument objects into calls on WindowConfig or on the backup functions, and
 * their results into JSON. Loading, saving and importing go through the window, which must know
 * which document the page holds; exporting and inspecting a backup leave that record untouched.
 */
#include "page/config_commands.hpp"

#include "lib/config/backup.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/store.hpp"

namespace orvik {

Result<std::string> load_config_command(WindowConfig& window, const CommandArgs&) {
    return window.load();
}

CommandResult save_config_command(WindowConfig& window, const CommandArgs& args) {
    auto value = args.value("config");
    if (!value) return value.failure();
    auto config = read_app_config_value(*value.value());
    // The reader's error is wrapped as invalidArgs for `config`, so a document that does not read
    // is refused before the window is asked to save.
    if (!config) return args.invalid("config", config.error());
    auto saved = window.save(std::move(config).value());
    if (!saved) return saved.failure();
    // Null means no project was overridden; otherwise the answer looks like {"overridden": [{"id":
    // "p1", "title": "Site"}]}.
    if (saved->empty()) return nlohmann::json(nullptr);
    // The page tells the user which projects kept its version over another writer's.
    nlohmann::json overridden = nlohmann::json::array();
    for (const auto& project : saved.value()) {
        overridden.push_back({{"id", project.id}, {"title", project.title}});
    }
    return nlohmann::json{{"overridden", std::move(overridden)}};
}

CommandResult export_config_command(const CommandArgs& args) {
    auto target = args.string("targetPath");
    if (!target) return target.failure();
    return null_or_error(export_config(target.value()));
}

CommandResult inspect_backup_command(const CommandArgs& args) {
    auto source = args.string("sourcePath");
    if (!source) return source.failure();
    auto backup = read_backup(source.value());
    if (!backup) return backup.failure();
    // Only the counts are answered, not the entries.
    return nlohmann::json{{"projects", backup->projects.size()},
                          {"categories", backup->categories.size()},
                          {"editors", backup->editors.size()}};
}

Result<std::string> import_config_command(WindowConfig& window, const CommandArgs& args) {
    auto source = args.string("sourcePath");
    if (!source) return source.failure();
    return window.import(source.value());
}

}  // namespace orvik
