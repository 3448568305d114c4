#include "lib/git/repo_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/unique_fd.hpp"
#include "lib/git/handles.hpp"

namespace orvik {

namespace {

using Clock = std::chrono::steady_clock;

// A folder still to be searched, with its share of the whole tree.
struct Pending {
    std::string rel;  // relative to the root; empty for the root
    int depth;
    double share;
};

std::string join(const std::string& dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + name.size() + 1);
    if (!dir.empty()) out.append(dir).push_back('/');
    out.append(name);
    return out;
}

// ".git" is a folder holding a HEAD (a repository) or a file (the pointer of a
// linked worktree or a submodule).
bool is_working_tree(int parent_fd, const std::string& rel) {
    const std::string marker = rel.empty() ? std::string(".git") : rel + "/.git";
    struct stat info {};
    if (::fstatat(parent_fd, marker.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISREG(info.st_mode)) return true;
    if (!S_ISDIR(info.st_mode)) return false;
    return ::fstatat(parent_fd, (marker + "/HEAD").c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The ignore rules of the repository the root lies in, if any.
class ParentRules {
public:
    explicit ParentRules(const std::string& root) {
        init_libgit2();
        git_repository* raw = nullptr;
        if (git_repository_open_ext(&raw, root.c_str(), 0, nullptr) != 0) return;
        git::RepositoryPtr repo(raw);
        const char* workdir = git_repository_workdir(repo.get());
        if (!workdir) return;
        const auto top = real_path(workdir);
        const auto start = real_path(root);
        if (!top || !start) return;
        if (*start == *top) {
            prefix_.clear();
        } else if (start->compare(0, top->size() + 1, *top + "/") == 0) {
            prefix_ = start->substr(top->size() + 1) + "/";
        } else {
            return;
        }
        repo_ = std::move(repo);
        // A folder the user picked on purpose is searched even if the
        // repository around it ignores it (everything below would count as
        // ignored too).
        if (!prefix_.empty() && ignored("")) repo_.reset();
    }

    // `rel` is a folder relative to the root.
    bool ignored(const std::string& rel) const {
        if (!repo_) return false;
        int ignored = 0;
        const std::string path = prefix_ + (rel.empty() ? std::string() : rel + "/");
        if (path.empty()) return false;
        return git_ignore_path_is_ignored(&ignored, repo_.get(), path.c_str()) == 0 && ignored;
    }

private:
    git::RepositoryPtr repo_;
    std::string prefix_;  // the root relative to the repository's top, with a final slash
};

}  // namespace

Result<RepoScanResult> scan_repositories(
    const std::string& root_path, const RepoScanOptions& options, const std::atomic<bool>& cancel,
    const std::function<void(const RepoScanProgress&)>& progress) {
    const std::string root = without_trailing_slashes(root_path);
    if (root.empty() || root.find('\0') != std::string::npos) {
        return error_code("scanFailed").with(system_error_text(ENOENT));
    }
    const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) return error_code("scanFailed").with(last_system_error_text());

    RepoScanResult result;
    RepoScanProgress report;
    const ParentRules parent(root);
    auto path_of = [&](const std::string& rel) {
        if (rel.empty()) return root;
        return root == "/" ? "/" + rel : root + "/" + rel;
    };
    auto found = [&](const std::string& rel) {
        const std::string path = path_of(rel);
        result.repositories.push_back({path, dir_display_name(path)});
    };

    if (is_working_tree(root_fd.get(), "")) found("");

    auto last_report = Clock::now();
    std::vector<Pending> pending;
    if (options.max_depth > 0) pending.push_back({"", 0, 1.0});
    std::vector<std::string> children;
    while (!pending.empty()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        const Pending folder = std::move(pending.back());
        pending.pop_back();
        ++result.folders;

        children.clear();
        UniqueFd fd(folder.rel.empty() ? ::dup(root_fd.get())
                                       : ::openat(root_fd.get(), folder.rel.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DIR* stream = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
        if (stream) {
            fd.release();  // the stream owns it now
            while (const dirent* entry = ::readdir(stream)) {
                const std::string_view name(entry->d_name);
                // Hidden folders (".git" among them), and the dependency trees of Node projects.
                if (name.empty() || name[0] == '.' || name == "node_modules") continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
                }
                if (type == DT_DIR) children.emplace_back(name);
            }
            ::closedir(stream);
        }

        std::sort(children.begin(), children.end());
        std::vector<Pending> descend;
        for (const auto& name : children) {
            const std::string rel = join(folder.rel, name);
            if (parent.ignored(rel)) continue;
            if (is_working_tree(root_fd.get(), rel)) {
                ++result.folders;
                found(rel);
            } else if (folder.depth + 1 < options.max_depth) {
                descend.push_back({rel, folder.depth + 1, 0});
            } else {
                // At the depth limit a folder is only asked whether it is a repository.
                ++result.folders;
            }
        }
        if (descend.empty()) {
            report.fraction += folder.share;
        } else {
            const double share = folder.share / static_cast<double>(descend.size());
            // Pushed in reverse, so folders are searched and found in name order.
            for (auto it = descend.rbegin(); it != descend.rend(); ++it) {
                it->share = share;
                pending.push_back(std::move(*it));
            }
        }

        const auto now = Clock::now();
        if (progress && now - last_report >= options.progress_interval) {
            last_report = now;
            report.folders = result.folders;
            report.found = result.repositories.size();
            report.fraction = std::min(report.fraction, 1.0);
            progress(report);
        }
    }
    std::sort(result.repositories.begin(), result.repositories.end(),
              [](const DirInfo& a, const DirInfo& b) { return a.path < b.path; });
    return result;
}

}  // namespace orvik
