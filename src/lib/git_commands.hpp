#pragma once

// The commands behind the board's Git state and the import of every
// repository under a folder.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "command_table.hpp"

namespace orvik {

// Progress of a repository search, sent to the page while it runs.
inline constexpr const char* kRepoScanEvent = "orvik://repo-scan";

// Delivers an event to the page; callable from any thread.
using EventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// git_status {paths} → [{path, branch, detached, changes, upstream, ahead, behind}].
// Runs off the window's thread; answers are cached per repository.
void register_git_status_command(CommandTable& table);

// scan_repositories {root, scanId, maxDepth?} → {cancelled, folders, repositories: [{path, name}]},
// reporting {scanId, progress, folders, found} as kRepoScanEvent while it runs;
// cancel_repository_scan {scanId} stops that scan at once (also one that has not started yet).
void register_repo_scan_commands(CommandTable& table, EventSink emit);

}  // namespace orvik
