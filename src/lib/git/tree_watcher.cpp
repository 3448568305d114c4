/*
 * Keeps inotify watches on the directories of several working trees and remembers for each tree
 * whether an event has arrived. Registering a tree adds its watches, drain turns queued kernel
 * events into touched flags, quiet reads a flag and settle clears it. As quiet reads no events
 * itself, its answer is only as fresh as the last drain. One mutex guards the count and both maps:
 * owners_ leads from a watch to its trees, tops_ from a tree to its watches.
 */
#include "lib/git/tree_watcher.hpp"

#include <sys/inotify.h>

#include <algorithm>
#include <cstdint>

namespace orvik::git {

TreeWatcher::TreeWatcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void TreeWatcher::watch(const std::string& top, const std::vector<DirGroup>& tree) {
    std::lock_guard lock(mutex_);
    forget_locked(top);
    // Returning here leaves the tree unwatched, so quiet answers false for it. With 8000 watches
    // counted, a tree of 200 directories is refused whole, as 8200 exceeds 8192.
    if (!fd_.valid() || total_ + tree.size() > kMaxWatches) return;
    Watched watched;
    constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_DONT_FOLLOW | IN_EXCL_UNLINK;
    for (const auto& group : tree) {
        const std::string dir = group.dir.empty() ? top : top + "/" + group.dir;
        const int wd = ::inotify_add_watch(fd_.get(), dir.c_str(), kMask);
        if (wd < 0) {
            // Storing the partial list lets forget_locked undo the watches added so far; complete
            // is still false, so total_, not yet raised, is not lowered.
            tops_[top] = std::move(watched);
            forget_locked(top);
            return;
        }
        watched.wds.push_back(wd);
        owners_[wd].push_back(top);
    }
    total_ += watched.wds.size();
    watched.complete = true;
    tops_[top] = std::move(watched);
}

void TreeWatcher::forget(const std::string& top) {
    std::lock_guard lock(mutex_);
    forget_locked(top);
}

void TreeWatcher::drain() {
    std::lock_guard lock(mutex_);
    if (!fd_.valid()) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd_.get(), buffer, sizeof buffer);
        if (length <= 0) return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost and nothing tells whose, so every tree counts as touched.
                for (auto& [top, watched] : tops_) watched.touched = true;
                continue;
            }
            auto owner = owners_.find(event->wd);
            // Events still queued for a watch already given up find no owner.
            if (owner == owners_.end()) continue;
            for (const auto& top : owner->second) {
                if (auto it = tops_.find(top); it != tops_.end()) it->second.touched = true;
            }
            // The directory is gone, and its watch with it.
            if (event->mask & IN_IGNORED) owners_.erase(owner);
        }
    }
}

bool TreeWatcher::quiet(const std::string& top) {
    std::lock_guard lock(mutex_);
    auto it = tops_.find(top);
    return it != tops_.end() && it->second.complete && !it->second.touched;
}

void TreeWatcher::settle(const std::string& top) {
    std::lock_guard lock(mutex_);
    if (auto it = tops_.find(top); it != tops_.end()) it->second.touched = false;
}

void TreeWatcher::forget_locked(const std::string& top) {
    auto it = tops_.find(top);
    if (it == tops_.end()) return;
    for (int wd : it->second.wds) {
        auto owner = owners_.find(wd);
        if (owner == owners_.end()) continue;
        auto& list = owner->second;
        list.erase(std::remove(list.begin(), list.end(), top), list.end());
        // Another tree may still rely on this watch, so it goes only with its last owner.
        if (list.empty()) {
            ::inotify_rm_watch(fd_.get(), wd);
            owners_.erase(owner);
        }
    }
    if (it->second.complete) total_ -= it->second.wds.size();
    tops_.erase(it);
}

}  // namespace orvik::git
