#pragma once

// What a repository's Git state is read from, reduced to numbers: the status
// information of the repository's own files, of every directory of the working
// tree that is not ignored and of every tracked file. Equal numbers mean, for
// all practical purposes, that nothing the answer depends on was touched.

#include <git2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvik::git {

using Clock = std::chrono::steady_clock;

// One directory of the working tree with the names in it whose status matters.
struct DirGroup {
    std::string dir;    // relative to the top of the working tree; empty for the top itself
    std::string names;  // each name followed by a NUL
};

struct Fingerprint {
    // The repository's own files and the configuration files that shape the
    // answer, absolute.
    std::vector<std::string> files;
    std::uint64_t files_hash = 0;
    // Empty when the working tree could not be read in time.
    std::vector<DirGroup> tree;
    std::uint64_t tree_hash = 0;
    bool tree_known = false;
};

// The status of the files, missing ones included, as one number.
std::uint64_t hash_files(const std::vector<std::string>& files);

// The status of every directory of the group list and of every name in it;
// nothing when the deadline passed first.
std::optional<std::uint64_t> hash_tree(const std::string& top, const std::vector<DirGroup>& tree,
                                       Clock::time_point deadline);

// Every directory of the working tree that is neither ignored nor another
// repository (a submodule or a nested clone), with the ignore files found in
// them: a file created anywhere that could count as untracked changes the
// modification time of one of these directories. False when the deadline passed.
bool list_directories(git_repository* repo, const std::string& top,
                      std::map<std::string, std::string>& groups, Clock::time_point deadline);

// Adds every tracked file of the index to the group of its directory. False
// when the deadline passed.
bool add_tracked_files(git_index* index, std::map<std::string, std::string>& groups,
                       Clock::time_point deadline);

}  // namespace orvik::git
