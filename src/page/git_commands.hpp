#pragma once

// The verbs behind the board's Git state and the import of every repository
// under a folder. Listed with every other verb in src/page/page_verbs.cpp.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/base/events.hpp"
#include "lib/git/status.hpp"
#include "page/command_table.hpp"

namespace orvik {

// git_status {paths} → [{path, branch, detached, changes, upstream, ahead, behind}].
// Answers are cached per repository in `cache`.
CommandResult git_status_command(GitStatusCache& cache, const CommandArgs& args);

// The cancel flags of the running repository searches, by the page's id. A
// cancel may arrive before its search has started on a worker; the flag then
// waits for it.
class RepoScans {
public:
    std::shared_ptr<std::atomic<bool>> start(const std::string& id) { return flag(id); }
    void cancel(const std::string& id) { flag(id)->store(true); }
    void finish(const std::string& id);

private:
    std::shared_ptr<std::atomic<bool>> flag(const std::string& id);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
};

// scan_repositories {root, scanId, maxDepth?} → {cancelled, folders, repositories: [{path, name}]},
// reporting {scanId, progress, folders, found} as kRepoScanEvent while it runs.
CommandResult scan_repositories_command(RepoScans& scans, const EventEmitter& emit,
                                        const CommandArgs& args);
// cancel_repository_scan {scanId} → null; stops that search at once (also
// one that has not started yet).
CommandResult cancel_repository_scan_command(RepoScans& scans, const CommandArgs& args);

}  // namespace orvik
