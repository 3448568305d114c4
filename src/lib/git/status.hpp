#pragma once

// What the board shows of a project that is a Git working tree: its branch,
// whether anything is uncommitted, and how far it is from its upstream. Read
// with libgit2, never through the git program, on the caller's thread and a
// few helper threads; a tree too large to check in time says so instead of
// holding up the answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvik {

enum class TreeChanges {
    clean,
    // Staged, unstaged or untracked; ignored files do not count.
    changed,
    // The check did not finish within the time allowed.
    unknown,
};

struct GitState {
    std::string path;  // exactly as asked
    // The branch's short name (also before its first commit), or the
    // abbreviated commit of a detached head.
    std::string branch;
    bool detached = false;
    TreeChanges changes = TreeChanges::unknown;
    // Present when the branch has an upstream that exists ("origin/main").
    std::optional<std::string> upstream;
    std::size_t ahead = 0;
    // When the checked-out commit was made (ms since the epoch); none before
    // the first commit.
    std::optional<std::int64_t> last_commit_ms;
    std::size_t behind = 0;
};

struct GitStatusOptions {
    // Per repository, for looking at its working tree; past it the changes
    // are unknown.
    std::chrono::milliseconds time_cap{2000};
    // Repositories checked at the same time.
    unsigned workers = 4;
};

// Each repository's last answer, with a fingerprint of everything the answer
// was read from: the index, HEAD, the branch and upstream refs, the
// configuration and ignore files, and the status information of every
// tracked file and every directory that is not ignored. An answer is reused
// only while that fingerprint is unchanged, so a repeated question about an
// untouched repository costs a few stat calls and nothing more, while an
// edited file, a new file or a commit is seen at the next question. Safe to
// share between threads.
class GitStatusCache {
public:
    GitStatusCache();
    ~GitStatusCache();
    GitStatusCache(const GitStatusCache&) = delete;
    GitStatusCache& operator=(const GitStatusCache&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    friend std::vector<GitState> git_status(const std::vector<std::string>&, GitStatusCache&,
                                            const GitStatusOptions&);
};

// One answer for each distinct path that lies inside a Git working tree, in
// the order first asked; paths outside any working tree, inside a bare
// repository or unreadable get no answer. A path inside a repository answers
// for the whole working tree it belongs to. Submodules count as unchanged:
// their own working trees are never read.
std::vector<GitState> git_status(const std::vector<std::string>& paths, GitStatusCache& cache,
                                 const GitStatusOptions& options = {});

// "clean", "changed", "unknown"
const char* to_string(TreeChanges changes);

// {"path", "branch", "detached", "changes", "upstream", "ahead", "behind",
// "lastCommit"}; upstream, ahead and behind are null without an upstream,
// lastCommit before the first commit.
nlohmann::ordered_json to_json(const GitState& state);

}  // namespace orvik
