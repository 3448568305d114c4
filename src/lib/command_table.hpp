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

struct Command {
    CommandHandler run;
    // Commands that may block for long (reading every font file) are run by
    // the shell on a worker thread, never on the window's thread.
    bool blocking = false;
};

class CommandTable {
public:
    void add(std::string name, CommandHandler run, bool blocking = false);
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

// load_config, save_config, export_config, import_config.
void register_config_commands(CommandTable& table);

}  // namespace orvik
