#include "lib/git/status.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "lib/git/fingerprint.hpp"
#include "lib/git/handles.hpp"
#include "lib/git/tree_watcher.hpp"

namespace orvik {

using git::Clock;

namespace {

using namespace git;

// A repository too large to check is tried again after this long even when
// nothing about it changed, in case it was only a busy moment.
constexpr auto kUnknownRetry = std::chrono::minutes(5);
// Answers of repositories nobody asked about for this long are forgotten.
constexpr auto kForgetAfter = std::chrono::minutes(15);
// A watched working tree in which nothing happened is still looked at in full
// this often: a change made on another machine to a network file system
// raises no event here.
constexpr auto kRevalidateAfter = std::chrono::minutes(2);

struct CacheEntry {
    Fingerprint fingerprint;
    GitState state;  // without a path
    Clock::time_point made;
    // When the fingerprint was last found to hold.
    std::atomic<Clock::rep> checked{0};
};

std::string short_ref_name(const std::string& name) {
    for (const char* prefix : {"refs/heads/", "refs/remotes/", "refs/tags/", "refs/"}) {
        const std::string_view start(prefix);
        if (name.compare(0, start.size(), start) == 0) return name.substr(start.size());
    }
    return name;
}

// Where HEAD points: a branch (born or not) or a commit.
struct HeadNames {
    std::string branch_ref;    // "refs/heads/main"; empty for a detached head
    std::string upstream_ref;  // "refs/remotes/origin/main"; empty without upstream
    bool operator==(const HeadNames&) const = default;
};

HeadNames read_head_names(git_repository* repo) {
    HeadNames names;
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") != 0) return names;
    ReferencePtr head(raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return names;
    names.branch_ref = git_reference_symbolic_target(head.get());
    Buffer upstream;
    if (git_branch_upstream_name(&upstream.value, repo, names.branch_ref.c_str()) == 0) {
        names.upstream_ref = upstream.text();
    }
    return names;
}

std::optional<std::string> config_path(git_config* config, const char* key) {
    Buffer path;
    if (git_config_get_path(&path.value, config, key) != 0) return std::nullopt;
    return path.text();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Everything outside the working tree that the answer is read from.
std::vector<std::string> repository_files(git_repository* repo, const HeadNames& names) {
    const std::string git_dir = git_repository_path(repo);
    const std::string common_dir = git_repository_commondir(repo);
    std::vector<std::string> files = {
        git_dir + "HEAD",      git_dir + "index",           common_dir + "packed-refs",
        common_dir + "config", git_dir + "config.worktree", common_dir + "info/exclude",
    };
    if (!names.branch_ref.empty()) files.push_back(common_dir + names.branch_ref);
    if (!names.upstream_ref.empty()) files.push_back(common_dir + names.upstream_ref);
    // The user's and the system's configuration, and the ignore files they name.
    const std::string home = environment("HOME");
    std::string xdg = environment("XDG_CONFIG_HOME");
    if (xdg.empty() && !home.empty()) xdg = home + "/.config";
    if (!home.empty()) files.push_back(home + "/.gitconfig");
    if (!xdg.empty()) {
        files.push_back(xdg + "/git/config");
        files.push_back(xdg + "/git/ignore");
    }
    files.push_back("/etc/gitconfig");
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) == 0) {
        ConfigPtr config(raw);
        if (auto excludes = config_path(config.get(), "core.excludesfile"))
            files.push_back(*excludes);
    }
    return files;
}

struct DiffWatch {
    Clock::time_point deadline;
    bool changed = false;
    bool timed_out = false;
};

// The first difference settles the question; there is no need to find the
// others. An untracked folder is announced before libgit2 has looked inside
// it, though: one that holds only ignored files is then left out of the diff,
// so those wait for the diff's own verdict.
int stop_at_first_change(const git_diff*, const git_diff_delta* delta, const char*, void* payload) {
    const char* path = delta->new_file.path;
    const std::size_t length = path ? std::char_traits<char>::length(path) : 0;
    if (delta->status == GIT_DELTA_UNTRACKED && length > 0 && path[length - 1] == '/') return 0;
    static_cast<DiffWatch*>(payload)->changed = true;
    return -1;
}

int stop_at_deadline(const git_diff*, const char*, const char*, void* payload) {
    auto* watch = static_cast<DiffWatch*>(payload);
    if (Clock::now() <= watch->deadline) return 0;
    watch->timed_out = true;
    return -1;
}

// Staged, unstaged or untracked changes; unknown when the deadline passes first.
TreeChanges tree_changes(git_repository* repo, git_index* index, Clock::time_point deadline) {
    DiffWatch watch{deadline};
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK;
    options.notify_cb = stop_at_first_change;
    options.progress_cb = stop_at_deadline;
    options.payload = &watch;

    // Staged: HEAD's tree (none before the first commit) against the index.
    TreePtr head_tree;
    git_object* head = nullptr;
    if (git_revparse_single(&head, repo, "HEAD^{tree}") == 0) {
        head_tree.reset(reinterpret_cast<git_tree*>(head));
    }
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_NONE;
    git_diff* raw = nullptr;
    git_diff_tree_to_index(&raw, repo, head_tree.get(), index, &options);
    DiffPtr staged(raw);
    if (watch.changed) return TreeChanges::changed;
    if (watch.timed_out) return TreeChanges::unknown;

    // Unstaged and untracked, as `git status` lists them: ignored files do not
    // count, an untracked folder holding only ignored files does not either,
    // and a submodule's own working tree is not read.
    options.flags |= GIT_DIFF_INCLUDE_UNTRACKED;
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
    raw = nullptr;
    git_diff_index_to_workdir(&raw, repo, index, &options);
    DiffPtr unstaged(raw);
    if (watch.changed || (unstaged && git_diff_num_deltas(unstaged.get()) > 0))
        return TreeChanges::changed;
    if (watch.timed_out || Clock::now() > deadline) return TreeChanges::unknown;
    return TreeChanges::clean;
}

// When the commit HEAD names was made; nothing before the first commit.
void read_last_commit(git_repository* repo, GitState& state) {
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo, "HEAD^{commit}") != 0) return;
    ObjectPtr object(raw);
    const git_time_t seconds = git_commit_time(reinterpret_cast<const git_commit*>(object.get()));
    state.last_commit_ms = static_cast<std::int64_t>(seconds) * 1000;
}

void read_branch(git_repository* repo, const HeadNames& names, GitState& state) {
    read_last_commit(repo, state);
    if (!names.branch_ref.empty()) {
        state.branch = short_ref_name(names.branch_ref);
        state.detached = false;
    } else {
        state.detached = true;
        git_object* raw = nullptr;
        if (git_revparse_single(&raw, repo, "HEAD") == 0) {
            ObjectPtr commit(raw);
            Buffer id;
            if (git_object_short_id(&id.value, commit.get()) == 0) state.branch = id.text();
        }
    }
    if (names.upstream_ref.empty()) return;
    git_oid local{};
    git_oid upstream{};
    if (git_reference_name_to_id(&local, repo, names.branch_ref.c_str()) != 0) return;
    if (git_reference_name_to_id(&upstream, repo, names.upstream_ref.c_str()) != 0) return;
    std::size_t ahead = 0;
    std::size_t behind = 0;
    if (git_graph_ahead_behind(&ahead, &behind, repo, &local, &upstream) != 0) return;
    state.upstream = short_ref_name(names.upstream_ref);
    state.ahead = ahead;
    state.behind = behind;
}

struct Reading {
    GitState state;
    // Set when the answer may be reused while the fingerprint holds.
    std::optional<Fingerprint> fingerprint;
};

// Reads one repository from scratch. Every file the answer depends on is
// looked at before it is read, so a change made while reading shows as a
// changed fingerprint next time rather than as a stale answer.
std::optional<Reading> read_repository(
    const std::string& top, Clock::time_point deadline,
    const std::function<void(const std::vector<DirGroup>&)>& watch) {
    git_repository* raw_repo = nullptr;
    if (git_repository_open_ext(&raw_repo, top.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) !=
        0) {
        return std::nullopt;
    }
    RepositoryPtr repo(raw_repo);
    if (git_repository_is_bare(repo.get()) || !git_repository_workdir(repo.get()))
        return std::nullopt;

    Reading reading;
    Fingerprint fingerprint;
    const HeadNames names = read_head_names(repo.get());
    fingerprint.files = repository_files(repo.get(), names);
    fingerprint.files_hash = hash_files(fingerprint.files);

    git_index* raw_index = nullptr;
    if (git_repository_index(&raw_index, repo.get()) != 0) return std::nullopt;
    IndexPtr index(raw_index);

    std::map<std::string, std::string> groups;
    fingerprint.tree_known = list_directories(repo.get(), top, groups, deadline) &&
                             add_tracked_files(index.get(), groups, deadline);
    if (fingerprint.tree_known) {
        fingerprint.tree.reserve(groups.size());
        for (auto& [dir, group_names] : groups)
            fingerprint.tree.push_back({dir, std::move(group_names)});
        // Watched before they are looked at: whatever happens from here on raises an event.
        watch(fingerprint.tree);
        if (auto hash = hash_tree(top, fingerprint.tree, deadline)) {
            fingerprint.tree_hash = *hash;
        } else {
            fingerprint.tree_known = false;
        }
    }
    if (!fingerprint.tree_known) fingerprint.tree.clear();

    read_branch(repo.get(), names, reading.state);
    reading.state.changes = fingerprint.tree_known ? tree_changes(repo.get(), index.get(), deadline)
                                                   : TreeChanges::unknown;
    if (reading.state.changes == TreeChanges::unknown) {
        fingerprint.tree_known = false;
        fingerprint.tree.clear();
    }

    // HEAD moved to another branch, or a ref changed, while this ran: the
    // files watched may not be the ones the answer came from.
    if (read_head_names(repo.get()) == names &&
        hash_files(fingerprint.files) == fingerprint.files_hash) {
        reading.fingerprint = std::move(fingerprint);
    }
    return reading;
}

// The top of the working tree `path` lies in: the nearest folder, from the
// path upwards, that holds a ".git" folder or file. Like Git, the search
// stops at a file system boundary.
std::optional<std::string> working_tree_top(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string dir(resolved);
    std::free(resolved);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) dir = dir.substr(0, std::max<std::size_t>(dir.rfind('/'), 1));
    if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
    const dev_t device = info.st_dev;
    for (;;) {
        struct stat git {};
        const std::string marker = (dir == "/" ? std::string() : dir) + "/.git";
        if (::lstat(marker.c_str(), &git) == 0 && (S_ISDIR(git.st_mode) || S_ISREG(git.st_mode))) {
            return dir;
        }
        if (dir == "/") return std::nullopt;
        std::string parent = dir.substr(0, dir.rfind('/'));
        if (parent.empty()) parent = "/";
        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device) return std::nullopt;
        dir = std::move(parent);
    }
}

}  // namespace

struct GitStatusCache::Impl {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<CacheEntry>> entries;
    std::unordered_map<std::string, Clock::time_point> last_asked;
    git::TreeWatcher watcher;

    std::shared_ptr<CacheEntry> find(const std::string& top) {
        std::lock_guard lock(mutex);
        auto it = entries.find(top);
        return it == entries.end() ? nullptr : it->second;
    }

    void store(const std::string& top, std::shared_ptr<CacheEntry> entry) {
        std::lock_guard lock(mutex);
        if (entry) {
            entries[top] = std::move(entry);
        } else {
            entries.erase(top);
        }
    }

    // Marks the trees asked about now, forgets those nobody asked about for long.
    void begin_call(const std::vector<std::string>& tops, Clock::time_point now) {
        watcher.drain();
        std::vector<std::string> forgotten;
        {
            std::lock_guard lock(mutex);
            for (const auto& top : tops) last_asked[top] = now;
            for (auto it = last_asked.begin(); it != last_asked.end();) {
                if (now - it->second > kForgetAfter) {
                    entries.erase(it->first);
                    forgotten.push_back(it->first);
                    it = last_asked.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& top : forgotten) watcher.forget(top);
    }

    bool still_valid(CacheEntry& entry, const std::string& top, Clock::time_point now,
                     Clock::time_point deadline) {
        const Fingerprint& fingerprint = entry.fingerprint;
        if (hash_files(fingerprint.files) != fingerprint.files_hash) return false;
        if (!fingerprint.tree_known) return now - entry.made < kUnknownRetry;
        const Clock::time_point checked{Clock::duration(entry.checked.load())};
        if (watcher.quiet(top) && now - checked < kRevalidateAfter) return true;
        const auto hash = hash_tree(top, fingerprint.tree, deadline);
        if (!hash || *hash != fingerprint.tree_hash) return false;
        watcher.settle(top);
        entry.checked.store(now.time_since_epoch().count());
        return true;
    }

    std::optional<GitState> answer(const std::string& top, const GitStatusOptions& options) {
        const auto now = Clock::now();
        const auto deadline = now + options.time_cap;
        if (auto entry = find(top); entry && still_valid(*entry, top, now, deadline))
            return entry->state;
        watcher.forget(top);
        auto reading = read_repository(
            top, deadline, [&](const std::vector<DirGroup>& tree) { watcher.watch(top, tree); });
        if (!reading || !reading->fingerprint || !reading->fingerprint->tree_known)
            watcher.forget(top);
        if (!reading) {
            store(top, nullptr);
            return std::nullopt;
        }
        if (reading->fingerprint) {
            auto entry = std::make_shared<CacheEntry>();
            entry->fingerprint = std::move(*reading->fingerprint);
            entry->state = reading->state;
            entry->made = now;
            entry->checked.store(now.time_since_epoch().count());
            store(top, std::move(entry));
        } else {
            store(top, nullptr);
        }
        return reading->state;
    }
};

GitStatusCache::GitStatusCache() : impl_(std::make_unique<Impl>()) {}
GitStatusCache::~GitStatusCache() = default;

std::vector<GitState> git_status(const std::vector<std::string>& paths, GitStatusCache& cache,
                                 const GitStatusOptions& options) {
    init_libgit2();
    std::vector<std::string> asked;
    std::unordered_set<std::string> seen;
    for (const auto& path : paths) {
        if (seen.insert(path).second) asked.push_back(path);
    }

    // Projects in subfolders of one repository share its answer.
    std::vector<std::optional<std::size_t>> top_of(asked.size());
    std::vector<std::string> tops;
    std::unordered_map<std::string, std::size_t> top_index;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        auto top = working_tree_top(asked[i]);
        if (!top) continue;
        auto [it, added] = top_index.emplace(*top, tops.size());
        if (added) tops.push_back(*top);
        top_of[i] = it->second;
    }
    cache.impl_->begin_call(tops, Clock::now());

    std::vector<std::optional<GitState>> answers(tops.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tops.size();) {
            try {
                answers[i] = cache.impl_->answer(tops[i], options);
            } catch (...) {
                // Out of memory on one repository: that repository gets no answer.
            }
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(std::max(options.workers, 1U), tops.size()) - (tops.empty() ? 0 : 1);
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    threads.clear();

    std::vector<GitState> out;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!top_of[i] || !answers[*top_of[i]]) continue;
        GitState state = *answers[*top_of[i]];
        state.path = asked[i];
        out.push_back(std::move(state));
    }
    return out;
}

const char* to_string(TreeChanges changes) {
    switch (changes) {
        case TreeChanges::clean:
            return "clean";
        case TreeChanges::changed:
            return "changed";
        case TreeChanges::unknown:
            break;
    }
    return "unknown";
}

nlohmann::ordered_json to_json(const GitState& state) {
    nlohmann::ordered_json out{{"path", state.path},
                               {"branch", state.branch},
                               {"detached", state.detached},
                               {"changes", to_string(state.changes)}};
    if (state.upstream) {
        out["upstream"] = *state.upstream;
        out["ahead"] = state.ahead;
        out["behind"] = state.behind;
    } else {
        out["upstream"] = nullptr;
        out["ahead"] = nullptr;
        out["behind"] = nullptr;
    }
    out["lastCommit"] = state.last_commit_ms ? nlohmann::ordered_json(*state.last_commit_ms)
                                             : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace orvik
