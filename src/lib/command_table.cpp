#include "command_table.hpp"

#include "config_store.hpp"
#include "json_text.hpp"

namespace orvik {

using nlohmann::json;

namespace {
const json& empty_object() {
    static const json value = json::object();
    return value;
}
}  // namespace

CommandArgs::CommandArgs(std::string command, const json& args)
    : command_(std::move(command)), args_(args.is_object() ? args : empty_object()) {}

std::string CommandArgs::invalid(const char* key, const std::string& detail) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail;
}

Result<const json*> CommandArgs::value(const char* key) const {
    auto it = args_.find(key);
    if (it == args_.end()) {
        return fail(invalid(key, "command " + command_ + " missing required key " + key));
    }
    return &*it;
}

Result<std::string> CommandArgs::string(const char* key) const {
    auto found = value(key);
    if (!found) return fail(found.error());
    const json& v = *found.value();
    if (!v.is_string()) {
        return fail(
            invalid(key, "invalid type: " + describe_unexpected(v) + ", expected a string"));
    }
    return v.get<std::string>();
}

Result<std::vector<std::string>> CommandArgs::string_list(const char* key) const {
    auto found = value(key);
    if (!found) return fail(found.error());
    const json& v = *found.value();
    if (!v.is_array()) {
        return fail(
            invalid(key, "invalid type: " + describe_unexpected(v) + ", expected a sequence"));
    }
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        if (!element.is_string()) {
            return fail(invalid(
                key, "invalid type: " + describe_unexpected(element) + ", expected a string"));
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

Result<double> CommandArgs::number(const char* key) const {
    auto found = value(key);
    if (!found) return fail(found.error());
    const json& v = *found.value();
    if (!v.is_number()) {
        return fail(invalid(key, "invalid type: " + describe_unexpected(v) + ", expected f64"));
    }
    return v.get<double>();
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

void CommandTable::add(std::string name, CommandHandler run, bool blocking) {
    commands_[std::move(name)] = Command{std::move(run), blocking};
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, command] : commands_) out.push_back(name);
    return out;
}

CommandResult CommandTable::invoke(std::string_view name, const json& args) const {
    const Command* command = find(name);
    if (!command) return fail(command_not_found_text(name));
    return command->run(CommandArgs(std::string(name), args));
}

CommandResult null_or_error(const Status& status) {
    if (!status) return fail(status.error());
    return json(nullptr);
}

void register_config_commands(CommandTable& table) {
    table.add("load_config", [](const CommandArgs&) -> CommandResult {
        auto config = load_config();
        if (!config) return fail(config.error());
        return json(to_json(config.value()));
    });

    table.add("save_config", [](const CommandArgs& args) -> CommandResult {
        auto value = args.value("config");
        if (!value) return fail(value.error());
        auto config = read_app_config_value(*value.value());
        if (!config) return fail(args.invalid("config", config.error()));
        return null_or_error(save_config(config.value()));
    });

    table.add("export_config", [](const CommandArgs& args) -> CommandResult {
        auto target = args.string("targetPath");
        if (!target) return fail(target.error());
        return null_or_error(export_config(target.value()));
    });

    table.add("import_config", [](const CommandArgs& args) -> CommandResult {
        auto source = args.string("sourcePath");
        if (!source) return fail(source.error());
        auto config = import_config(source.value());
        if (!config) return fail(config.error());
        return json(to_json(config.value()));
    });
}

}  // namespace orvik
