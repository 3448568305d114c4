/*
 * Looks up commands by name and runs them against a JSON argument object, turning missing or
 * mistyped arguments into error texts that name both the key and the command. A command answers
 * either with a JSON value or with JSON text, and the two run methods convert whichever form it
 * has into the one the caller wants. The configuration commands are registered here as handlers
 * that check their arguments and then pass the work on.
 */
#include "command_table.hpp"

#include "config_store.hpp"
#include "config_window.hpp"
#include "json_text.hpp"

namespace orvik {

using nlohmann::json;

namespace {
// Static because CommandArgs keeps a reference to it, which must stay valid after the constructor
// returns.
const json& empty_object() {
    static const json value = json::object();
    return value;
}
}  // namespace

// The arguments are referred to, not copied, so the caller's JSON must outlive this object.
// Anything but an object, null for instance, is replaced by an empty object: a command without
// arguments still runs, and one that needs a key reports it as missing.
CommandArgs::CommandArgs(std::string command, const json& args)
    : command_(std::move(command)), args_(args.is_object() ? args : empty_object()) {}

std::string CommandArgs::invalid(const char* key, const std::string& detail) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail;
}

// The pointer leads into the argument object and lasts only as long as it does. A key that is
// present with a null value counts as found; the typed getters then refuse it by its type.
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

// One element of the wrong type fails the whole list, and no partial list is returned. An empty
// array yields an empty list.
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
    // Integers pass as well, so 3 arrives as 3.0, while the string "3" is refused.
    if (!v.is_number()) {
        return fail(invalid(key, "invalid type: " + describe_unexpected(v) + ", expected f64"));
    }
    return v.get<double>();
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// `ordered` stays false on this path; a command that needs it has to come in through the other
// overload. In both, adding a name again replaces the earlier command.
void CommandTable::add(std::string name, CommandHandler run, bool blocking) {
    Command command;
    command.run = std::move(run);
    command.blocking = blocking;
    commands_[std::move(name)] = std::move(command);
}

void CommandTable::add(std::string name, Command command) {
    commands_[std::move(name)] = std::move(command);
}

// One of the two handlers must be set, since calling an empty std::function throws. Text from
// `run_text` must be valid JSON, because parse throws on anything else instead of returning a
// failure.
CommandResult Command::run_value(const CommandArgs& args) const {
    if (run) return run(args);
    auto text = run_text(args);
    if (!text) return fail(text.error());
    return json::parse(text.value());
}

// Text made by the command is passed on as it is, without being parsed again; a value is written
// in compact form.
Result<std::string> Command::run_as_text(const CommandArgs& args) const {
    if (run_text) return run_text(args);
    auto value = run(args);
    if (!value) return fail(value.error());
    // Invalid UTF-8 from the system (a file name, say) must not throw here.
    return value->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Map entries do not move, so the pointer stays good while other commands are added. It is null
// for an unknown name.
const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

// The names come out in the map's sorted order, not in the order they were added.
std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, command] : commands_) out.push_back(name);
    return out;
}

// `blocking` and `ordered` are not looked at here; a caller that must honour them has to read them
// through find() and choose the thread itself.
CommandResult CommandTable::invoke(std::string_view name, const json& args) const {
    const Command* command = find(name);
    if (!command) return fail(command_not_found_text(name));
    return command->run_value(CommandArgs(std::string(name), args));
}

CommandResult null_or_error(const Status& status) {
    if (!status) return fail(status.error());
    return json(nullptr);
}

void register_config_commands(CommandTable& table,
                              std::function<void(const std::string&, const json&)> emit) {
    // The page's view of the configuration, shared by its four commands,
    // which run one after another in the order the page sent them.
    auto window = std::make_shared<WindowConfig>(std::move(emit));

    Command load;
    load.ordered = true;
    // The handlers that use `window` hold shared ownership, so it lives as long as any of them
    // remains, copies included.
    load.run_text = [window](const CommandArgs&) { return window->load(); };
    table.add("load_config", std::move(load));

    Command save;
    save.ordered = true;
    save.run = [window](const CommandArgs& args) -> CommandResult {
        auto value = args.value("config");
        if (!value) return fail(value.error());
        // The key can be present and still hold something that is no configuration; that failure
        // is worded as an invalid argument, unlike a failure of the save itself.
        auto config = read_app_config_value(*value.value());
        if (!config) return fail(args.invalid("config", config.error()));
        return null_or_error(window->save(std::move(config).value()));
    };
    table.add("save_config", std::move(save));

    Command export_command;
    export_command.ordered = true;
    // The export receives only the target path and has no access to the window's state.
    export_command.run = [](const CommandArgs& args) -> CommandResult {
        auto target = args.string("targetPath");
        if (!target) return fail(target.error());
        return null_or_error(export_config(target.value()));
    };
    table.add("export_config", std::move(export_command));

    Command import;
    import.ordered = true;
    import.run_text = [window](const CommandArgs& args) -> Result<std::string> {
        auto source = args.string("sourcePath");
        if (!source) return fail(source.error());
        return window->import(source.value());
    };
    table.add("import_config", std::move(import));
}

}  // namespace orvik
