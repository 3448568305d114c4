#pragma once

// The page's verbs about preset commands an agent wrote (see
// lib/trust/agent_commands.hpp). Listed with every other verb in
// page_verbs.cpp.

#include "page/command_table.hpp"

namespace orvik {

// agent_commands_load {} → {pending: [{projectId, presetId, command}]}: the
// commands agents wrote that the user has not approved, pruned of those the
// catalogue no longer holds as written.
CommandResult agent_commands_load_command(const CommandArgs& args);
// agent_commands_approve {projectId, presetId, command} → null: the user ran
// or approved this command; trusted until an agent changes it again.
CommandResult agent_commands_approve_command(const CommandArgs& args);

}  // namespace orvik
