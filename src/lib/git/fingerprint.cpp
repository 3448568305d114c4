/*
 * Boils `lstat`-style information down to a 64-bit number, so that a later call can tell whether
 * files changed without reading their contents. `list_directories` and `add_tracked_files` fill
 * one shared map from directory to NUL-separated names. `hash_tree` takes the same data as a list
 * of groups and looks up each directory and name. Both hash functions depend on order, so two
 * numbers compare only when they come from the same list in the same order.
 */
#include "lib/git/fingerprint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "lib/base/unique_fd.hpp"

namespace orvik::git {

namespace {

// Mixes the status information of files into one number: equal numbers mean,
// for all practical purposes, that none of the files was touched.
class StatHash {
public:
    void add(std::uint64_t value) {
        // The old value is shifted into the new one, so the same values added in another order
        // give another number.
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
        // A marker and the error stand in for the status, so a file that appears, vanishes or
        // starts failing differently changes the number.
        add(0x6d697373696e67ULL);
        add(static_cast<std::uint64_t>(error));
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::string join(const std::string& dir, const char* name) {
    return dir.empty() ? std::string(name) : dir + "/" + name;
}

// An entry of any type counts, and a failed lookup reads as no entry, which leaves the directory
// to be walked like a plain one.
bool has_git_entry(int dir_fd, const char* name) {
    struct stat info {};
    const std::string git = std::string(name) + "/.git";
    return ::fstatat(dir_fd, git.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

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

// Directories are opened relative to the top, so each name costs one short lookup.
std::optional<std::uint64_t> hash_tree(const std::string& top, const std::vector<DirGroup>& tree,
                                       Clock::time_point deadline) {
    StatHash hash;
    // `O_PATH` is enough for lookups below the top and needs no read permission on it.
    UniqueFd top_fd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top_fd.valid()) {
        // A top that can't be opened still gives a number; an empty result is kept for the
        // deadline.
        hash.add_missing(errno);
        return hash.value();
    }
    std::size_t checked = 0;
    for (const auto& group : tree) {
        // The clock is read at every 64th group, so a list of 63 groups or fewer never times out.
        if ((++checked & 63U) == 0 && Clock::now() > deadline) return std::nullopt;
        // For the top, `opened` stays empty and `top_fd` is only borrowed; owning it here would
        // close it after the first group.
        UniqueFd opened(group.dir.empty()
                            ? -1
                            : ::openat(top_fd.get(), group.dir.c_str(),
                                       O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int dir_fd = group.dir.empty() ? top_fd.get() : opened.get();
        struct stat info {};
        // A directory that can't be opened adds one error for its whole group, and its names are
        // skipped.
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
            // Steps over the name and its NUL: for "a\0bc\0", `start` goes 0, 2, 5 and ends at the
            // size.
            start += std::char_traits<char>::length(name) + 1;
        }
    }
    return hash.value();
}

bool list_directories(git_repository* repo, const std::string& top,
                      std::map<std::string, std::string>& groups, Clock::time_point deadline) {
    UniqueFd top_fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top_fd.valid()) return true;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        if (Clock::now() > deadline) return false;
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        // Creates the group even if no name follows or the open below fails, so that the directory
        // itself is still hashed.
        std::string& names = groups[dir];
        // `closedir` closes the descriptor it was given, so the top is duplicated to keep `top_fd`
        // usable for the other directories.
        UniqueFd fd(dir.empty() ? ::dup(top_fd.get())
                                : ::openat(top_fd.get(), dir.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) continue;
        DIR* stream = ::fdopendir(fd.get());
        if (!stream) continue;
        fd.release();  // the stream owns it now
        while (const dirent* entry = ::readdir(stream)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            // Some file systems leave the type out of the listing. Whatever is neither directory
            // nor regular file becomes `DT_LNK`, which the tests below skip.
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
            // The final slash marks the path as a directory, so that a rule such as "build/"
            // matches. If the check fails, the directory is kept.
            if (git_ignore_path_is_ignored(&ignored, repo, (child + "/").c_str()) == 0 && ignored) {
                continue;
            }
            pending.push_back(std::move(child));
        }
        ::closedir(stream);
    }
    return true;
}

bool add_tracked_files(git_index* index, std::map<std::string, std::string>& groups,
                       Clock::time_point deadline) {
    const std::size_t count = git_index_entrycount(index);
    std::string_view previous;
    for (std::size_t i = 0; i < count; ++i) {
        if ((i & 1023U) == 1023U && Clock::now() > deadline) return false;
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || (entry->mode & 0170000U) == 0160000U) continue;  // submodules do not count
        const std::string_view path(entry->path);
        // The index is sorted by path, so the stages of one file are neighbours and comparing with
        // the previous path is enough.
        if (path == previous) continue;  // the stages of a conflict
        previous = path;
        const auto slash = path.rfind('/');
        // "src/a.c" splits into "src" and "a.c", "README" into "" and "README", the same keys
        // `list_directories` uses.
        const std::string dir =
            slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        // Adds a group for a directory that was skipped as ignored but holds tracked files. A
        // tracked ".gitignore" may be listed twice, which only costs another lookup.
        std::string& names = groups[dir];
        names.append(name).push_back('\0');
    }
    return true;
}

}  // namespace orvik::git
