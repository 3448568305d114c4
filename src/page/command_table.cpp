/*
 * Maps verb names to handlers, checks arguments and gives each answer as a JSON value or as text.
 * read_verb_call() takes a message apart, find() gives the Command for a name, and run_verb_text()
 * runs it with the arguments wrapped in CommandArgs; invoke() does lookup and run in one step. The
 * blocking and ordered flags are only set here: run_value() and run_as_text() run on the calling
 * thread whatever the flags say.
 */
#include "page/command_table.hpp"

#include <exception>

#include "lib/base/json_text.hpp"

namespace orvik {

using nlohmann::json;

namespace {
const json& empty_object() {
    static const json value = json::object();
    return value;
}
}  // namespace

// args_ is a reference, so the caller's JSON must outlive this object. Anything but an object,
// null included, is replaced by the shared empty object, and its keys are then reported as
// missingKey. That object is static so that the reference stays valid.
CommandArgs::CommandArgs(std::string command, const json& args)
    : command_(std::move(command)), args_(args.is_object() ? args : empty_object()) {}

Error CommandArgs::invalid(const char* key, const std::string& detail) const {
    return error_code("invalidArgs").with(detail, command_, key);
}

// The pointer leads into the caller's JSON; nothing is copied. A key present with null counts as
// found, and the typed readers then refuse it by its type.
Result<const json*> CommandArgs::value(const char* key) const {
    auto it = args_.find(key);
    if (it == args_.end()) return error_code("missingKey").with(key, command_, key);
    return &*it;
}

Result<std::string> CommandArgs::string(const char* key) const {
    auto found = value(key);
    if (!found) return found.failure();
    const json& v = *found.value();
    if (!v.is_string()) {
        return invalid(key, "invalid type: " + describe_unexpected(v) + ", expected a string");
    }
    return v.get<std::string>();
}

Result<std::vector<std::string>> CommandArgs::string_list(const char* key) const {
    auto found = value(key);
    if (!found) return found.failure();
    const json& v = *found.value();
    if (!v.is_array()) {
        return invalid(key, "invalid type: " + describe_unexpected(v) + ", expected a sequence");
    }
    std::vector<std::string> out;
    out.reserve(v.size());
    // One wrong element refuses the whole list: ["a", 3] fails at 3, while [] gives an empty list.
    for (const auto& element : v) {
        if (!element.is_string()) {
            return invalid(key,
                           "invalid type: " + describe_unexpected(element) + ", expected a string");
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

Result<double> CommandArgs::number(const char* key) const {
    auto found = value(key);
    if (!found) return found.failure();
    const json& v = *found.value();
    // Integers pass too and are converted: 3 gives 3.0, but the string "3" is refused.
    if (!v.is_number()) {
        return invalid(key, "invalid type: " + describe_unexpected(v) + ", expected f64");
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

Error CommandTable::not_found(std::string_view name) const { return not_found_->with(name); }

void CommandTable::add(std::string name, Command command) {
    // A name added twice keeps the later command.
    commands_[std::move(name)] = std::move(command);
}

CommandResult Command::run_value(const CommandArgs& args) const {
    if (run) return run(args);
    if (run_later) {
        // Stands as the answer when run_later returns without having called its callback.
        CommandResult answer = error_code("noAnswer").with();
        run_later(args, [&answer](CommandResult given) { answer = std::move(given); });
        return answer;
    }
    auto text = run_text(args);
    if (!text) return text.failure();
    // Text answers are parsed back into a tree here, a cost run_as_text() avoids by returning the
    // text as it is.
    return json::parse(text.value());
}

Result<std::string> Command::run_as_text(const CommandArgs& args) const {
    if (run_text) return run_text(args);
    auto value = run_value(args);
    if (!value) return value.failure();
    // Invalid UTF-8 from the system (a file name, say) must not throw here.
    return value->dump(-1, ' ', false, json::error_handler_t::replace);
}

const Command* CommandTable::find(std::string_view name) const {
    // The map's transparent comparison takes the string_view without building a string.
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    // A std::map walks its keys in order, so the names come out sorted.
    for (const auto& [name, command] : commands_) out.push_back(name);
    return out;
}

CommandResult CommandTable::invoke(std::string_view name, const json& args) const {
    const Command* command = find(name);
    if (!command) return not_found(name);
    return command->run_value(CommandArgs(std::string(name), args));
}

CommandResult null_or_error(const Status& status) {
    if (!status) return status.failure();
    return json(nullptr);
}

// Takes the message by value so that its args can be moved out instead of copied. For example
// {"kind": "shell", "name": "x"} gives service = true, name "x" and args {}.
Result<VerbCall> read_verb_call(json message) {
    if (!message.is_object()) return error_code("malformedMessage").with();
    const auto kind = message.find("kind");
    const auto name = message.find("name");
    if (kind == message.end() || !kind->is_string() || name == message.end() ||
        !name->is_string()) {
        return error_code("malformedMessage").with();
    }
    VerbCall call;
    if (*kind == "shell") {
        call.service = true;
    } else if (*kind != "invoke") {
        return error_code("malformedMessage").with();
    }
    call.name = name->get<std::string>();
    const auto args = message.find("args");
    // A value that is not an object is passed on as sent; CommandArgs later treats it as {}.
    call.args = args == message.end() ? json::object() : std::move(*args);
    return call;
}

Result<std::string> run_verb_text(const Command& command, const std::string& name,
                                  const json& args) {
    try {
        return command.run_as_text(CommandArgs(name, args));
    } catch (const std::exception& error) {
        return error_code("verbFailed").with(error.what());
    }
}

}  // namespace orvik
