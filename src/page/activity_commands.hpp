#pragma once

// The page's verbs about how projects are used (see activity/activity.hpp).
// Listed with every other verb in src/app/page_verbs.cpp.

#include "lib/activity/activity.hpp"
#include "page/command_table.hpp"

namespace orvik {

// activity_load {} → {projects: {id: {lastLaunched, lastOpened, lastRun,
// launches, opens, runs}}}, pruned of projects the catalogue no longer has.
CommandResult activity_load_command(const CommandArgs& args);
// activity_record {projectId, kind: "launch" | "open" | "run"} → null.
CommandResult activity_record_command(const CommandArgs& args);
// activity_carry_over {ids} → null: launches the page remembered itself
// before, newest first.
CommandResult activity_carry_over_command(const CommandArgs& args);

// Notes a use now; failures are only logged (a click must never fail for it).
void record_activity_now(const std::string& project_id, activity::Kind kind);

}  // namespace orvik
