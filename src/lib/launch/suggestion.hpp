#pragma once

// The launch command a folder plainly shows, for projects made from folders
// the user did not describe (repositories found by the import): a start
// script, an npm script or a make target.

#include <optional>
#include <string>

namespace orvik {

// "./start.sh" or "./run.sh" when the folder has that file; "npm run dev" or
// "npm start" when package.json has that script; "make run" when the
// Makefile has a run target; nothing otherwise. Looks only at those files,
// and reads at most 1 MiB of each.
std::optional<std::string> suggest_launch_command(const std::string& folder);

}  // namespace orvik
