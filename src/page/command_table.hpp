#pragma once

// A table of named verbs the window's page calls, each with how it is run.
// The shell only carries names, argument objects, results and error texts;
// everything else lives here, so that argument errors are the same whichever
// way a verb is reached. The table of every verb is src/page/page_verbs.cpp.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/error_codes.hpp"
#include "lib/base/result.hpp"

namespace orvik {

using CommandResult = Result<nlohmann::json>;

// The argument object of one invocation, with extraction that reports
// problems in the bridge's own words.
class CommandArgs {
public:
    CommandArgs(std::string command, const nlohmann::json& args);

    const std::string& command() const { return command_; }
    const nlohmann::json& raw() const { return args_; }

    // The value under `key`, or missingKey.
    Result<const nlohmann::json*> value(const char* key) const;
    Result<std::string> string(const char* key) const;
    Result<std::vector<std::string>> string_list(const char* key) const;
    Result<double> number(const char* key) const;

    // invalidArgs: "invalid args `{key}` for command `{command}`: {detail}"
    Error invalid(const char* key, const std::string& detail) const;

private:
    std::string command_;
    const nlohmann::json& args_;
};

using CommandHandler = std::function<CommandResult(const CommandArgs&)>;
// A command whose answer is made as JSON text straight away: a whole
// configuration is too large to build as a tree and copy on its way out.
using CommandTextHandler = std::function<Result<std::string>(const CommandArgs&)>;

// A verb that answers once the user has acted (a file dialog): it is handed
// the function that delivers the answer, on the window's thread.
using AnswerLater = std::function<void(CommandResult)>;
using CommandLaterHandler = std::function<void(const CommandArgs&, AnswerLater)>;

struct Command {
    CommandHandler run;
    // Set instead of `run` for answers made as text.
    CommandTextHandler run_text;
    // Set instead of `run` for verbs that answer later.
    CommandLaterHandler run_later;
    // Commands that may block for long (reading every font file) are run by
    // the shell on a worker thread, never on the window's thread.
    bool blocking = false;
    // Commands that may block and must also take effect in the order they
    // were sent (the page's saves) run off the window's thread on one worker,
    // one after another.
    bool ordered = false;

    // The answer as a value, or as JSON text, whichever way it was made.
    // A verb that answers later must be run with run_later.
    CommandResult run_value(const CommandArgs& args) const;
    Result<std::string> run_as_text(const CommandArgs& args) const;
};

// The four ways a verb is run, as the table names them.
// Answers at once, on the window's thread.
Command at_once(CommandHandler run);
// May block for long (reading every font file, a slow mount): runs on a worker.
Command on_worker(CommandHandler run);
// May block and must take effect in the order sent (the page's saves): runs on
// one worker, one call after another.
Command in_order(CommandHandler run);
Command in_order(CommandTextHandler run);
// Answers when the user has acted; the window's thread goes on meanwhile.
Command answers_later(CommandLaterHandler run);

class CommandTable {
public:
    // Fails with `not_found` (its detail the name) for a name it lacks;
    // commandNotFound unless told otherwise.
    CommandTable() : CommandTable(error_code("commandNotFound")) {}
    explicit CommandTable(const ErrorCode& not_found) : not_found_(&not_found) {}

    void add(std::string name, Command command);
    // Exact, case-sensitive lookup.
    const Command* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // Runs the verb on the calling thread; one that answers later has
    // answered when this returns, or fails for want of an answer.
    CommandResult invoke(std::string_view name, const nlohmann::json& args) const;

    // "Command {name} not found" (commandNotFound), "Service {name} not found"
    // (serviceNotFound).
    Error not_found(std::string_view name) const;

private:
    const ErrorCode* not_found_;
    std::map<std::string, Command, std::less<>> commands_;
};

// The answer of a command that yields nothing: null, or the failure.
CommandResult null_or_error(const Status& status);

// A call of a verb as the bridge carries it from the page:
// {"kind": "invoke" (a command) or "shell" (a service), "name", "args"}.
struct VerbCall {
    bool service = false;
    std::string name;
    nlohmann::json args;  // as sent; {} when absent
};
// The call a message asks for, or malformedMessage.
Result<VerbCall> read_verb_call(nlohmann::json message);

// Runs a verb that answers at once, on the calling thread, with its answer as
// JSON text; a failure it did not foresee (an exception) is answered as
// verbFailed instead of crossing into the caller.
Result<std::string> run_verb_text(const Command& command, const std::string& name,
                                  const nlohmann::json& args);

}  // namespace orvik
