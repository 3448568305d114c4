#include "lib/git/status.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <git2.h>
#include <sys/inotify.h>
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

#include "lib/git/handles.hpp"

namespace orvik {

using Clock = std::chrono::steady_clock;

namespace {

// A repository too large to check is tried again after this long even when
// nothing about it changed, in case it was only a busy moment.
constexpr auto kUnknownRetry = std::chrono::minutes(5);
// Answers of repositories nobody asked about for this long are forgotten.
constexpr auto kForgetAfter = std::chrono::minutes(15);
// A watched working tree in which nothing happened is still looked at in full
// this often: a change made on another machine to a network file system
// raises no event here.
constexpr auto kRevalidateAfter = std::chrono::minutes(2);
// Directory watches are a budget shared with every program of the user (file
// managers, editors): beyond this many, trees are checked by their status alone.
constexpr std::size_t kMaxWatches = 8192;

template <typename T, void (*Free)(T*)>
struct GitFree {
    void operator()(T* object) const { Free(object); }
};
using RepositoryPtr = std::unique_ptr<git_repository, GitFree<git_repository, git_repository_free>>;
using IndexPtr = std::unique_ptr<git_index, GitFree<git_index, git_index_free>>;
using ReferencePtr = std::unique_ptr<git_reference, GitFree<git_reference, git_reference_free>>;
using ObjectPtr = std::unique_ptr<git_object, GitFree<git_object, git_object_free>>;
using CommitPtr = std::unique_ptr<git_commit, GitFree<git_commit, git_commit_free>>;
using TreePtr = std::unique_ptr<git_tree, GitFree<git_tree, git_tree_free>>;
using DiffPtr = std::unique_ptr<git_diff, GitFree<git_diff, git_diff_free>>;
using ConfigPtr = std::unique_ptr<git_config, GitFree<git_config, git_config_free>>;

struct Buffer {
    git_buf value = GIT_BUF_INIT;
    ~Buffer() { git_buf_dispose(&value); }
    std::string text() const {
        return value.ptr ? std::string(value.ptr, value.size) : std::string();
    }
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Mixes the status information of files into one number: equal numbers mean,
// for all practical purposes, that none of the files was touched.
class StatHash {
public:
    void add(std::uint64_t value) {
        value_ ^= value + 0x9e3779b97f4a7c15ULL + (value_ << 6) + (value_ >> 2);
    }
    void add(const struct stat& info) {
        add(static_cast<std::uint64_t>(info.st_ino));
        add(static_cast<std::uint64_t>(info.st_size));
        add(static_cast<std::uint64_t>(info.st_mode));
        add(static_cast<std::uint64_t>(info.st_mtim.tv_sec));
        add(static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
        // The change time moves on every write, even when a tool puts the
        // modification time back.
        add(static_cast<std::uint64_t>(info.st_ctim.tv_sec));
        add(static_cast<std::uint64_t>(info.st_ctim.tv_nsec));
    }
    void add_missing(int error) {
        add(0x6d697373696e67ULL);
        add(static_cast<std::uint64_t>(error));
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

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

struct CacheEntry {
    Fingerprint fingerprint;
    GitState state;  // without a path
    Clock::time_point made;
    // When the fingerprint was last found to hold.
    std::atomic<Clock::rep> checked{0};
};

std::uint64_t hash_files(const std::vector<std::string>& files) {
    StatHash hash;
    for (const auto& file : files) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) == 0) {
            hash.add(info);
        } else {
            hash.add_missing(errno);
        }
    }
    return hash.value();
}

// The status of every directory of the group list and of every name in it.
// Directories are opened relative to the top, so each name costs one short lookup.
std::optional<std::uint64_t> hash_tree(const std::string& top, const std::vector<DirGroup>& tree,
                                       Clock::time_point deadline) {
    StatHash hash;
    Fd top_fd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top_fd.ok()) {
        hash.add_missing(errno);
        return hash.value();
    }
    std::size_t checked = 0;
    for (const auto& group : tree) {
        if ((++checked & 63U) == 0 && Clock::now() > deadline) return std::nullopt;
        Fd opened(group.dir.empty() ? -1
                                    : ::openat(top_fd.get(), group.dir.c_str(),
                                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int dir_fd = group.dir.empty() ? top_fd.get() : opened.get();
        struct stat info {};
        if (dir_fd < 0 || ::fstat(dir_fd, &info) != 0) {
            hash.add_missing(errno);
            continue;
        }
        hash.add(info);
        for (std::size_t start = 0; start < group.names.size();) {
            const char* name = group.names.c_str() + start;
            if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                hash.add(info);
            } else {
                hash.add_missing(errno);
            }
            start += std::char_traits<char>::length(name) + 1;
        }
    }
    return hash.value();
}

std::string join(const std::string& dir, const char* name) {
    return dir.empty() ? std::string(name) : dir + "/" + name;
}

bool has_git_entry(int dir_fd, const char* name) {
    struct stat info {};
    const std::string git = std::string(name) + "/.git";
    return ::fstatat(dir_fd, git.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Every directory of the working tree that is neither ignored nor another
// repository (a submodule or a nested clone), with the ignore files found in
// them: a file created anywhere that could count as untracked changes the
// modification time of one of these directories. False when the deadline passed.
bool list_directories(git_repository* repo, const std::string& top,
                      std::map<std::string, std::string>& groups, Clock::time_point deadline) {
    Fd top_fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top_fd.ok()) return true;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        if (Clock::now() > deadline) return false;
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        std::string& names = groups[dir];
        const int fd = dir.empty() ? ::dup(top_fd.get())
                                   : ::openat(top_fd.get(), dir.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* stream = ::fdopendir(fd);
        if (!stream) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(stream)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(::dirfd(stream), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_REG && std::string_view(name) == ".gitignore") {
                names.append(name).push_back('\0');
                continue;
            }
            if (type != DT_DIR) continue;
            if (dir.empty() && std::string_view(name) == ".git") continue;
            if (has_git_entry(::dirfd(stream), name)) continue;
            std::string child = join(dir, name);
            int ignored = 0;
            if (git_ignore_path_is_ignored(&ignored, repo, (child + "/").c_str()) == 0 && ignored) {
                continue;
            }
            pending.push_back(std::move(child));
        }
        ::closedir(stream);
    }
    return true;
}

// Adds every tracked file of the index to the group of its directory.
bool add_tracked_files(git_index* index, std::map<std::string, std::string>& groups,
                       Clock::time_point deadline) {
    const std::size_t count = git_index_entrycount(index);
    std::string_view previous;
    for (std::size_t i = 0; i < count; ++i) {
        if ((i & 1023U) == 1023U && Clock::now() > deadline) return false;
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || (entry->mode & 0170000U) == 0160000U) continue;  // submodules do not count
        const std::string_view path(entry->path);
        if (path == previous) continue;  // the stages of a conflict
        previous = path;
        const auto slash = path.rfind('/');
        const std::string dir =
            slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        std::string& names = groups[dir];
        names.append(name).push_back('\0');
    }
    return true;
}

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

void read_branch(git_repository* repo, const HeadNames& names, GitState& state) {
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

// Watches the directories of the working trees answered from the cache
// (inotify), so that an untouched tree is known to be untouched without
// looking at each of its files. A directory watch reports writes to the
// files directly in it as well as entries created, removed or renamed.
class TreeWatcher {
public:
    TreeWatcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TreeWatcher() {
        if (fd_ >= 0) ::close(fd_);
    }
    TreeWatcher(const TreeWatcher&) = delete;
    TreeWatcher& operator=(const TreeWatcher&) = delete;

    // Watches every directory of `tree`, replacing earlier watches of `top`;
    // when not all can be watched, none are.
    void watch(const std::string& top, const std::vector<DirGroup>& tree) {
        std::lock_guard lock(mutex_);
        forget_locked(top);
        if (fd_ < 0 || total_ + tree.size() > kMaxWatches) return;
        Watched watched;
        constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
        for (const auto& group : tree) {
            const std::string dir = group.dir.empty() ? top : top + "/" + group.dir;
            const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
            if (wd < 0) {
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

    void forget(const std::string& top) {
        std::lock_guard lock(mutex_);
        forget_locked(top);
    }

    // Takes in the events that arrived since the last call.
    void drain() {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) return;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    for (auto& [top, watched] : tops_) watched.touched = true;
                    continue;
                }
                auto owner = owners_.find(event->wd);
                if (owner == owners_.end()) continue;
                for (const auto& top : owner->second) {
                    if (auto it = tops_.find(top); it != tops_.end()) it->second.touched = true;
                }
                // The directory is gone, and its watch with it.
                if (event->mask & IN_IGNORED) owners_.erase(owner);
            }
        }
    }

    // Whether every directory of `top` is watched and none reported anything
    // since the watch began or since the last `settle`.
    bool quiet(const std::string& top) {
        std::lock_guard lock(mutex_);
        auto it = tops_.find(top);
        return it != tops_.end() && it->second.complete && !it->second.touched;
    }

    // The events so far turned out to change nothing that matters (ignored
    // files written, say).
    void settle(const std::string& top) {
        std::lock_guard lock(mutex_);
        if (auto it = tops_.find(top); it != tops_.end()) it->second.touched = false;
    }

private:
    struct Watched {
        std::vector<int> wds;
        bool complete = false;
        bool touched = false;
    };

    void forget_locked(const std::string& top) {
        auto it = tops_.find(top);
        if (it == tops_.end()) return;
        for (int wd : it->second.wds) {
            auto owner = owners_.find(wd);
            if (owner == owners_.end()) continue;
            auto& list = owner->second;
            list.erase(std::remove(list.begin(), list.end(), top), list.end());
            if (list.empty()) {
                ::inotify_rm_watch(fd_, wd);
                owners_.erase(owner);
            }
        }
        if (it->second.complete) total_ -= it->second.wds.size();
        tops_.erase(it);
    }

    std::mutex mutex_;
    int fd_;
    // A directory reached from two trees (through a bind mount) has one watch.
    std::unordered_map<int, std::vector<std::string>> owners_;
    std::unordered_map<std::string, Watched> tops_;
    std::size_t total_ = 0;
};

struct GitStatusCache::Impl {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<CacheEntry>> entries;
    std::unordered_map<std::string, Clock::time_point> last_asked;
    TreeWatcher watcher;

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
    return out;
}

}  // namespace orvik
