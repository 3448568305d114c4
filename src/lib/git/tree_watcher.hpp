#pragma once

// Watches the directories of the working trees answered from the cache
// (inotify), so that an untouched tree is known to be untouched without
// looking at each of its files. A directory watch reports writes to the
// files directly in it as well as entries created, removed or renamed.
// Safe to share between threads.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/base/unique_fd.hpp"
#include "lib/git/fingerprint.hpp"

namespace orvik::git {

// Directory watches are a budget shared with every program of the user (file
// managers, editors): beyond this many, trees are checked by their status alone.
inline constexpr std::size_t kMaxWatches = 8192;

class TreeWatcher {
public:
    TreeWatcher();
    TreeWatcher(const TreeWatcher&) = delete;
    TreeWatcher& operator=(const TreeWatcher&) = delete;

    // Watches every directory of `tree`, replacing earlier watches of `top`;
    // when not all can be watched, none are.
    void watch(const std::string& top, const std::vector<DirGroup>& tree);
    void forget(const std::string& top);
    // Takes in the events that arrived since the last call.
    void drain();
    // Whether every directory of `top` is watched and none reported anything
    // since the watch began or since the last `settle`.
    bool quiet(const std::string& top);
    // The events so far turned out to change nothing that matters (ignored
    // files written, say).
    void settle(const std::string& top);

private:
    struct Watched {
        std::vector<int> wds;
        bool complete = false;
        bool touched = false;
    };

    void forget_locked(const std::string& top);

    std::mutex mutex_;
    UniqueFd fd_;
    // A directory reached from two trees (through a bind mount) has one watch.
    std::unordered_map<int, std::vector<std::string>> owners_;
    std::unordered_map<std::string, Watched> tops_;
    std::size_t total_ = 0;
};

}  // namespace orvik::git
