/*
 * Answers the page's Git calls: the state of given folders, a search for repositories below a
 * root, and the cancelling of such a search. A search and its cancel meet in a flag that RepoScans
 * keeps under the page's scan id, and whichever arrives first creates it. The search reads its
 * arguments before it takes the flag, so a refused call leaves no entry behind.
 */
#include "page/git_commands.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "lib/base/json_text.hpp"
#include "lib/git/repo_scan.hpp"
#include "lib/launch/suggestion.hpp"

namespace orvik {

using nlohmann::json;

namespace {

constexpr int kDefaultScanDepth = 4;
constexpr int kMaxScanDepth = 16;

// The value is read as a double so that fractions can be told apart: 4.0 passes as 4, while 4.5, 0
// and 17 are refused rather than rounded or clamped.
Result<int> scan_depth(const CommandArgs& args) {
    auto it = args.raw().find("maxDepth");
    if (it == args.raw().end() || it->is_null()) return kDefaultScanDepth;
    if (!it->is_number()) {
        return args.invalid("maxDepth",
                            "invalid type: " + describe_unexpected(*it) + ", expected u8");
    }
    const double depth = it->get<double>();
    if (depth != std::floor(depth) || depth < 1 || depth > kMaxScanDepth) {
        return args.invalid("maxDepth",
                            "expected a whole number from 1 to " + std::to_string(kMaxScanDepth));
    }
    return static_cast<int>(depth);
}

}  // namespace

// Drops the map's entry only. A search still holding the shared pointer keeps its flag, and a
// later start with the same id gets a fresh one set to false.
void RepoScans::finish(const std::string& id) {
    std::lock_guard lock(mutex_);
    flags_.erase(id);
}

// Lookup and creation happen under one lock, so a start and a cancel racing on a new id get the
// same flag. Callers use it after the lock is released, hence the atomic.
std::shared_ptr<std::atomic<bool>> RepoScans::flag(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& slot = flags_[id];
    if (!slot) slot = std::make_shared<std::atomic<bool>>(false);
    return slot;
}

CommandResult git_status_command(GitStatusCache& cache, const CommandArgs& args) {
    auto paths = args.string_list("paths");
    if (!paths) return paths.failure();
    json out = json::array();
    for (const auto& state : git_status(paths.value(), cache)) out.push_back(json(to_json(state)));
    return out;
}

CommandResult scan_repositories_command(RepoScans& scans, const EventEmitter& emit,
                                        const CommandArgs& args) {
    auto root = args.string("root");
    if (!root) return root.failure();
    auto id = args.string("scanId");
    if (!id) return id.failure();
    auto depth = scan_depth(args);
    if (!depth) return depth.failure();

    // The flag may already be true here, when the cancel came first.
    auto cancel = scans.start(id.value());
    RepoScanOptions options;
    options.max_depth = depth.value();
    auto report = [&](const RepoScanProgress& progress) {
        if (!emit) return;
        emit(kRepoScanEvent, json{{"scanId", id.value()},
                                  {"progress", progress.fraction},
                                  {"folders", progress.folders},
                                  {"found", progress.found}});
    };
    auto scanned = scan_repositories(root.value(), options, *cancel, report);
    // Comes before the failure check, so that a failed search gives up its flag too.
    scans.finish(id.value());
    if (!scanned) return scanned.failure();
    json repositories = json::array();
    for (const auto& repo : scanned->repositories) {
        json entry = json(to_json(repo));
        const auto command = suggest_launch_command(repo.path);
        entry["command"] = command ? json(*command) : json(nullptr);
        repositories.push_back(std::move(entry));
    }
    // A cancelled search is still a successful answer: it carries the repositories in the result,
    // with "cancelled" telling the page the list may be partial.
    return json{{"cancelled", scanned->cancelled},
                {"folders", scanned->folders},
                {"repositories", std::move(repositories)}};
}

CommandResult cancel_repository_scan_command(RepoScans& scans, const CommandArgs& args) {
    auto id = args.string("scanId");
    if (!id) return id.failure();
    scans.cancel(id.value());
    return json(nullptr);
}

}  // namespace orvik
