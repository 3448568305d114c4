/*
 * Registers the page commands that report Git state and search a folder for repositories, turning
 * JSON arguments into library calls and the results back into JSON. A scan checks its arguments,
 * takes a cancel flag by its id, runs while sending progress events, then gives the flag up. The
 * cancel command reaches the same flag through a shared ScanFlags object, so it can stop a scan
 * running on another thread.
 */
#include "git_commands.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "git_status.hpp"
#include "json_text.hpp"
#include "repo_scan.hpp"

namespace orvik {

using nlohmann::json;

namespace {

constexpr int kDefaultScanDepth = 4;
constexpr int kMaxScanDepth = 16;

// The cancel flags of the scans, by the page's id. A cancel may arrive before
// its scan has started on a worker; the flag then waits for it.
class ScanFlags {
public:
    std::shared_ptr<std::atomic<bool>> start(const std::string& id) { return flag(id); }

    void cancel(const std::string& id) { flag(id)->store(true); }

    // Erases only the map's entry; a scan that still holds its shared_ptr keeps a valid flag.
    void finish(const std::string& id) {
        std::lock_guard lock(mutex_);
        flags_.erase(id);
    }

private:
    std::shared_ptr<std::atomic<bool>> flag(const std::string& id) {
        std::lock_guard lock(mutex_);
        // Start and cancel both come through here, so whichever is first creates the flag that the
        // other receives.
        auto& slot = flags_[id];
        if (!slot) slot = std::make_shared<std::atomic<bool>>(false);
        return slot;
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
};

// An absent or null maxDepth gives 4. Otherwise a JSON number passes if it is whole and from 1 to
// 16: 3.0 becomes 3, while 2.5, 0 and 17 are refused. The range is checked on the double, before
// narrowing to int.
Result<int> scan_depth(const CommandArgs& args) {
    auto it = args.raw().find("maxDepth");
    if (it == args.raw().end() || it->is_null()) return kDefaultScanDepth;
    if (!it->is_number()) {
        return fail(args.invalid("maxDepth", "invalid type: " + describe_unexpected(*it) + ", expected u8"));
    }
    const double depth = it->get<double>();
    if (depth != std::floor(depth) || depth < 1 || depth > kMaxScanDepth) {
        return fail(args.invalid("maxDepth", "expected a whole number from 1 to " + std::to_string(kMaxScanDepth)));
    }
    return static_cast<int>(depth);
}

}  // namespace

void register_git_status_command(CommandTable& table) {
    // Captured by the handler, so the cache lives as long as the command and one call can reuse
    // the answers of another.
    auto cache = std::make_shared<GitStatusCache>();
    // Blocking: the first look at a large repository reads its whole working tree.
    table.add(
        "git_status",
        [cache](const CommandArgs& args) -> CommandResult {
            auto paths = args.string_list("paths");
            if (!paths) return fail(paths.error());
            // Starts as an array so that having no answers gives [] rather than null.
            json out = json::array();
            for (const auto& state : git_status(paths.value(), *cache)) out.push_back(json(to_json(state)));
            return out;
        },
        /*blocking=*/true);
}

void register_repo_scan_commands(CommandTable& table, EventSink emit) {
    auto flags = std::make_shared<ScanFlags>();
    table.add(
        "scan_repositories",
        [flags, emit](const CommandArgs& args) -> CommandResult {
            auto root = args.string("root");
            if (!root) return fail(root.error());
            auto id = args.string("scanId");
            if (!id) return fail(id.error());
            auto depth = scan_depth(args);
            if (!depth) return fail(depth.error());

            // Taken only once the arguments have passed, so the error returns above add no entry
            // that would need finishing.
            auto cancel = flags->start(id.value());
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
            // Comes before the error check so that a scan that returns an error gives up its flag
            // too.
            flags->finish(id.value());
            if (!scanned) return fail(scanned.error());
            json repositories = json::array();
            for (const auto& repo : scanned->repositories) repositories.push_back(json(to_json(repo)));
            return json{{"cancelled", scanned->cancelled},
                        {"folders", scanned->folders},
                        {"repositories", std::move(repositories)}};
        },
        /*blocking=*/true);

    table.add("cancel_repository_scan", [flags](const CommandArgs& args) -> CommandResult {
        auto id = args.string("scanId");
        if (!id) return fail(id.error());
        flags->cancel(id.value());
        return json(nullptr);
    });
}

}  // namespace orvik
