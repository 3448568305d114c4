#pragma once

// The search for Git repositories under a folder the user chose, so that all
// of them can become projects at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/system/dir_query.hpp"

namespace orvik {

struct RepoScanOptions {
    // How many folders below the chosen one a repository may lie.
    int max_depth = 4;
    // The least time between two progress reports.
    std::chrono::milliseconds progress_interval{100};
};

struct RepoScanProgress {
    // An estimate of the share of the tree already searched, 0 to 1: every
    // folder's share is split evenly among the folders it holds.
    double fraction = 0;
    std::size_t folders = 0;  // folders looked at so far
    std::size_t found = 0;    // repositories found so far
};

struct RepoScanResult {
    // Each with its absolute path and the folder's name, in path order.
    std::vector<DirInfo> repositories;
    std::size_t folders = 0;
    // The scan stopped because it was asked to; the list holds what was found until then.
    bool cancelled = false;
};

// Searches `root` for working trees of Git repositories (a folder holding a
// ".git" folder with a HEAD, or a ".git" file as linked worktrees and
// submodules have). It does not search inside a repository it found, nor in
// hidden folders, "node_modules" or symbolic links; when `root` lies inside
// a repository (or is one), the folders that repository ignores are skipped
// too. `root` itself counts when it is a repository. Checks `cancel` before
// every folder and returns at once when it is set. `progress` is called from
// the calling thread, at most once per progress interval.
Result<RepoScanResult> scan_repositories(
    const std::string& root, const RepoScanOptions& options, const std::atomic<bool>& cancel,
    const std::function<void(const RepoScanProgress&)>& progress);

}  // namespace orvik
