#pragma once

// Commands an agent wrote. An agent can put any command behind a preset's
// name ("Start" → `curl … | sh`), and the board shows only the name; so every
// preset command an agent tool writes or changes is noted here until the user
// has seen it: the card marks it, and its first launch from the window shows
// the command and asks. Once run or approved it is trusted until an agent
// changes it again; a change by the user in the dialog makes it theirs.
//
// The notes live in the state folder ($XDG_STATE_HOME/app.orvik.launcher/
// agent-commands.json), not in orvik.json: they are about this user on this
// machine, not part of a catalogue that may be shared. Commands written
// before this file existed are trusted as they are.

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"
#include "lib/config/state_file.hpp"

namespace orvik::trust {

// A preset by its project's id and its own.
using PresetKey = std::pair<std::string, std::string>;

// Each preset an agent wrote and the user has not approved, with the command
// as the agent wrote it. A preset counts as agent-written only while its
// command is still exactly that.
using AgentCommands = std::map<PresetKey, std::string>;

// The presets of `after` whose command is new or changed against `before`.
AgentCommands commands_written(const AppConfig& before, const AppConfig& after);

// {"pending": [{projectId, presetId, command}]}
nlohmann::json agent_commands_json(const AgentCommands& commands);
AgentCommands read_agent_commands_text(std::string_view text);

// The notes at `path`, changed under an advisory lock (the window, a headless
// server and stdio servers all write them) and written atomically.
class AgentCommandsFile {
public:
    explicit AgentCommandsFile(std::string path) : path_(std::move(path)) {}

    // A missing file is no notes; an unreadable one is an error, so that a
    // damaged file never reads as "nothing to ask about".
    Result<AgentCommands> load() const;
    // An agent wrote these commands.
    Status wrote(const AgentCommands& written);
    // The user approved or ran this command of the preset: trusted from now
    // on. A command other than the one noted approves nothing.
    Status approve(const PresetKey& preset, const std::string& command);
    // Keeps only the notes whose preset still has the noted command in
    // `config`; writes only when something went.
    Result<AgentCommands> prune(const AppConfig& config);

private:
    template <typename Change>
    Result<AgentCommands> change(Change change_notes, WhenUnreadable unreadable);
    std::string path_;
};

// The file in the state folder.
Result<std::string> agent_commands_path();

}  // namespace orvik::trust
