#pragma once

// The named commands the window invokes. The shell only carries names,
// argument objects, results and error texts; everything else lives here, so
// that argument errors are the same whichever way a command is reached.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace orvik {

using CommandResult = Result<nlohmann::json>;

// The argument object of one invocation, with extraction that reports
// problems in the bridge's own words.
class CommandArgs {
public:
    CommandArgs(std::string command, const nlohmann::json& args);

    const std::string& command() const { return command_; }
    const nlohmann::json& raw() const { return args_; }

    // The value under `key`, or the missing-key error.
    Result<const nlohmann::json*> value(const char* key) const;
    Result<std::string> string(const char* key) const;
    Result<std::vector<std::string>> string_list(const char* key) const;
    Result<double> number(const char* key) const;

    // "invalid args `{key}` for command `{command}`: {detail}"
    std::string invalid(const char* key, const std::string& detail) const;

private:
    std::string command_;
    const nlohmann::json& args_;
};

using CommandHandler = std::function<CommandResult(const CommandArgs&)>;
// A command whose answer is made as JSON text straight away: a whole
// configuration is too large to build as a tree and copy on its way out.
using CommandTextHandler = std::function<Result<std::string>(const CommandArgs&)>;

struct Command {
    CommandHandler run;
    // Set instead of `run` for answers made as text.
    CommandTextHandler run_text;
    // Commands that may block for long (reading every font file) are run by
    // the shell on a worker thread, never on the window's thread.
    bool blocking = false;
    // Commands that may block and must also take effect in the order they
    // were sent (the page's saves) run off the window's thread on one worker,
    // one after another.
    bool ordered = false;

    // The answer as a value, or as JSON text, whichever way it was made.
    CommandResult run_value(const CommandArgs& args) const;
    Result<std::string> run_as_text(const CommandArgs& args) const;
};

class CommandTable {
public:
    void add(std::string name, CommandHandler run, bool blocking = false);
    void add(std::string name, Command command);
    // Exact, case-sensitive lookup.
    const Command* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // Runs the command on the calling thread.
    CommandResult invoke(std::string_view name, const nlohmann::json& args) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

std::string command_not_found_text(std::string_view name);

// The answer of a command that yields nothing: null, or the failure's text.
CommandResult null_or_error(const Status& status);

// load_config, save_config, export_config, import_config; `emit` tells the
// window when a save of its own was merged with another writer's change.
void register_config_commands(
    CommandTable& table,
    std::function<void(const std::string&, const nlohmann::json&)> emit = {});

}  // namespace orvik
