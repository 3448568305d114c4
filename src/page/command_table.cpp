#include "page/command_table.hpp"

#include "lib/base/json_text.hpp"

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

Command at_once(CommandHandler run) {
    Command command;
    command.run = std::move(run);
    return command;
}

Command on_worker(CommandHandler run) {
    Command command = at_once(std::move(run));
    command.blocking = true;
    return command;
}

Command in_order(CommandHandler run) {
    Command command = at_once(std::move(run));
    command.ordered = true;
    return command;
}

Command in_order(CommandTextHandler run) {
    Command command;
    command.run_text = std::move(run);
    command.ordered = true;
    return command;
}

Command answers_later(CommandLaterHandler run) {
    Command command;
    command.run_later = std::move(run);
    return command;
}

std::string CommandTable::not_found_text(std::string_view name) const {
    return not_found_ + std::string(name) + " not found";
}

void CommandTable::add(std::string name, Command command) {
    commands_[std::move(name)] = std::move(command);
}

CommandResult Command::run_value(const CommandArgs& args) const {
    if (run) return run(args);
    if (run_later) {
        CommandResult answer = fail("the verb did not answer");
        run_later(args, [&answer](CommandResult given) { answer = std::move(given); });
        return answer;
    }
    auto text = run_text(args);
    if (!text) return fail(text.error());
    return json::parse(text.value());
}

Result<std::string> Command::run_as_text(const CommandArgs& args) const {
    if (run_text) return run_text(args);
    auto value = run_value(args);
    if (!value) return fail(value.error());
    // Invalid UTF-8 from the system (a file name, say) must not throw here.
    return value->dump(-1, ' ', false, json::error_handler_t::replace);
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
    if (!command) return fail(not_found_text(name));
    return command->run_value(CommandArgs(std::string(name), args));
}

CommandResult null_or_error(const Status& status) {
    if (!status) return status.failure();
    return json(nullptr);
}

}  // namespace orvik
