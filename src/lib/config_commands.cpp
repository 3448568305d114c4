/*
 * Carries out the commands that load, save, export and import the configuration; arguments are
 * taken out first, and a bad one ends the command with its error before any work starts.
 */
#include "config_commands.hpp"

#include "config_store.hpp"

namespace orvik {

Result<std::string> load_config_command(WindowConfig& window, const CommandArgs&) {
    return window.load();
}

CommandResult save_config_command(WindowConfig& window, const CommandArgs& args) {
    auto value = args.value("config");
    if (!value) return fail(value.error());
    // The whole value is checked before saving, so a project without its "title" fails as an
    // invalid "config" argument.
    auto config = read_app_config_value(*value.value());
    if (!config) return fail(args.invalid("config", config.error()));
    return null_or_error(window.save(std::move(config).value()));
}

CommandResult export_config_command(const CommandArgs& args) {
    auto target = args.string("targetPath");
    if (!target) return fail(target.error());
    return null_or_error(export_config(target.value()));
}

Result<std::string> import_config_command(WindowConfig& window, const CommandArgs& args) {
    auto source = args.string("sourcePath");
    if (!source) return fail(source.error());
    return window.import(source.value());
}

}  // namespace orvik
