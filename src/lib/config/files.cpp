/*
 * Reads and replaces whole files so that a reader sees either the old content or the new, and a
 * failed replacement leaves the old file standing. Replacements share one route: the link is
 * resolved, a temporary file beside the target is registered, written and flushed, then renamed
 * over it. The registry of temporaries is shared by all threads; cleanup consults it to spare
 * files still being written, and shutdown closes it to newcomers before waiting for it to empty.
 * Reads compare a file's identity before and after, and start again when it moved.
 */
#include "lib/config/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/base/unique_fd.hpp"

namespace orvik {

namespace {

// A temporary file is named after the file it will replace:
// ".{name}.tmp-{pid}-{sequence}" beside it, so that a left-over one always
// says whose it was and which process made it. (orvik.json's temporaries
// have always been named so.)
constexpr std::string_view kTemporaryInfix = ".tmp-";

// Both parts must match: two writes within one second differ in the nanoseconds alone.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char* file_type_name(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a file";
}

// Anything but a regular file is refused before it is opened for reading: a
// FIFO would block the reader (and every writer waiting behind it) forever.
std::optional<std::string> refuse_irregular(const std::string& path, mode_t mode) {
    // The answer is empty for a regular file and the refusal's text for anything else; a directory
    // gets the system's own wording for EISDIR.
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return system_error_text(EISDIR);
    return path + " is not a regular file but " + file_type_name(mode);
}

// For "/home/a/orvik.json" in process 4242 the first call gives "/home/a/.orvik.json.tmp-4242-1".
// Staying in the same directory keeps the later rename within one file system, where it is atomic.
// The atomic counter gives two threads replacing the same file different names.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> sequence{0};
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return parent_directory(path) + "/." + name + std::string(kTemporaryInfix) +
           std::to_string(::getpid()) + "-" + std::to_string(++sequence);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The temporary files this process is writing now. Once the program stops,
// no new one is begun, and those still being written are removed.
struct WritesInProgress {
    std::mutex mutex;
    std::condition_variable finished;
    std::set<std::string> temporaries;
    bool stopping = false;
};

WritesInProgress& writes_in_progress() {
    // Never destroyed: writers on other threads may use it while the process ends.
    static auto* instance = new WritesInProgress();
    return *instance;
}

// Counts one temporary file from before it is made until it is renamed or
// removed.
class TemporaryFile {
public:
    // The stopping flag is tested and the name inserted under one lock, so a write is either
    // registered before the stop, and waited for, or refused. A refused one leaves begun_ false
    // and must not create its file.
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {
        WritesInProgress& writes = writes_in_progress();
        std::lock_guard lock(writes.mutex);
        if (writes.stopping) return;
        writes.temporaries.insert(path_);
        begun_ = true;
    }
    ~TemporaryFile() {
        // A refused write put nothing in the set, so there is nothing to take out or announce.
        if (!begun_) return;
        WritesInProgress& writes = writes_in_progress();
        {
            std::lock_guard lock(writes.mutex);
            writes.temporaries.erase(path_);
        }
        // Notified after the lock is released, so that the woken waiter can take the mutex at
        // once.
        writes.finished.notify_all();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False once the program is stopping: nothing new is written then.
    bool begun() const { return begun_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool begun_ = false;
};

bool being_written(const std::string& path) {
    WritesInProgress& writes = writes_in_progress();
    std::lock_guard lock(writes.mutex);
    return writes.temporaries.count(path) > 0;
}

}  // namespace

// The change time matters because a program can set the modification time back after a rewrite,
// while the system stamps the change time itself.
bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::string parent_directory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows links, so a link to a regular file counts as that file. ENOENT alone cannot tell a
// missing path from a dangling link; the lstat that follows separates them, and the link becomes
// an error.
Result<Presence> presence_of(const std::string& path) {
    Presence presence;
    if (::stat(path.c_str(), &presence.info) == 0) {
        if (auto refused = refuse_irregular(path, presence.info.st_mode)) return fail(*refused);
        presence.exists = true;
        return presence;
    }
    const int error_number = errno;
    if (error_number != ENOENT) return fail(system_error_text(error_number));
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // readlink writes no terminating NUL and answers the length, so the buffer is cut to that
        // length, or to nothing if the call failed.
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return fail(path + " links to " + target +
                    ", which cannot be reached: " + system_error_text(ENOENT));
    }
    return presence;
}

// Attempts run from 0 to 5, so a file that keeps changing is read six times at most; the sixth
// text is returned as it stands, with the identity found after it. Each attempt opens the path
// anew and so picks up a file renamed into place meanwhile.
Result<FileText> read_regular_file(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        // O_NONBLOCK keeps the open itself from waiting on a FIFO that has no writer; the type is
        // then checked on the open descriptor, which a later change of the path cannot alter.
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) return fail(last_system_error_text());
        struct stat before {};
        if (::fstat(fd.get(), &before) != 0) return fail(last_system_error_text());
        if (auto refused = refuse_irregular(path, before.st_mode)) return fail(*refused);
        // The extra byte leaves room for the read that finds the end: a file of 100 bytes gets a
        // buffer of 101, the first read fills 100 and the second returns 0 without growing it. The
        // reported size is just a first guess, since some files report 0 yet have content.
        std::string text(static_cast<std::size_t>(before.st_size > 0 ? before.st_size : 0) + 1,
                         '\0');
        std::size_t length = 0;
        while (true) {
            // A full buffer must grow before the next read, because a read of zero bytes would
            // return 0 and pass for the end of the file. From 101 bytes it grows to 4298.
            if (length == text.size()) text.resize(text.size() * 2 + 4096);
            const ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(last_system_error_text());
            }
            if (n == 0) break;
            length += static_cast<std::size_t>(n);
        }
        struct stat after {};
        const bool stable =
            ::fstat(fd.get(), &after) == 0 && identity_of(after) == identity_of(before);
        if (!stable && attempt < 5) continue;
        text.resize(length);
        return FileText{std::move(text), identity_of(after)};
    }
}

Result<std::string> read_text_file(const std::string& path) {
    auto read = read_regular_file(path);
    if (!read) return read.failure();
    if (!is_valid_utf8(read->text)) return fail(kInvalidUtf8Text);
    return std::move(read.value().text);
}

// A file that vanishes between the two calls is reported as a failure of the read, not as an
// absent configuration.
Result<std::optional<std::string>> read_config_text(const std::string& path) {
    auto presence = presence_of(path);
    if (!presence) return presence.failure();
    if (!presence->exists) return std::optional<std::string>{};
    auto text = read_text_file(path);
    if (!text) return text.failure();
    return std::optional<std::string>(std::move(text).value());
}

// Writes in place, so the old content is gone once the open succeeds and a failure may leave part
// of the new. Use replace_file where the old file must survive.
Status write_file(const std::string& path, const std::string& content) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return fail(last_system_error_text());
    Status written = write_all(fd.get(), content);
    // Closing can report a delayed write error, so its result counts; an earlier write error is
    // kept, being the first cause.
    if (fd.close() != 0 && written) written = fail(last_system_error_text());
    return written;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Tries the plain name first, then "-1" to "-999" after it, so several files set aside in the same
// second keep separate names. Failures other than a taken name end the search.
Status keep_aside(const std::string& path) {
    const std::string base = path + ".unreadable-" + std::to_string(std::time(nullptr));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return ok_status();
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // File systems without no-replace renames: check, then rename.
            if (path_exists(aside)) continue;
            if (::rename(path.c_str(), aside.c_str()) == 0) return ok_status();
        }
        return fail(last_system_error_text());
    }
    return fail(system_error_text(EEXIST));
}

// A path that lstat cannot find is returned unchanged, which lets a write create a new file. For a
// link, realpath follows the whole chain, so the rename lands on the final file and leaves the
// links alone.
Result<std::string> write_target(const std::string& path) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        // The error text is taken before the message is built, as later calls may overwrite errno.
        const std::string error = last_system_error_text();
        return fail(path + " is a link whose target cannot be reached: " + error);
    }
    std::string target = resolved;
    std::free(resolved);
    return target;
}

Result<FileIdentity> replace_file(const std::string& link_or_path, const std::string& content) {
    const std::string_view piece = content;
    auto replaced = replace_file_pieces(link_or_path, std::span<const std::string_view>(&piece, 1));
    if (!replaced) return replaced.failure();
    return replaced->identity;
}

// The order is what protects the old file: content, permissions and times are complete on the
// temporary and flushed before the rename makes it visible. Failures up to the rename go through
// abandon; after it the new file is in place and the call succeeds.
Result<ReplacedFile> replace_file_pieces(const std::string& link_or_path,
                                         std::span<const std::string_view> pieces) {
    auto target = write_target(link_or_path);
    if (!target) return target.failure();
    const std::string& path = target.value();
    // Registered before the file exists, so remove_stale_temporaries in this process cannot take
    // it for a leftover. It stays registered until the function returns, so finish_file_writes
    // also waits for the directory flush.
    const TemporaryFile counted(temporary_name(path));
    if (!counted.begun()) return fail(kStoppingText);
    const std::string& temporary = counted.path();
    // O_EXCL refuses a name that already exists, so a leftover file or a planted link is not
    // written through.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) return fail(last_system_error_text());

    // Callers pass the error as finished text, so the close and unlink here cannot change what is
    // reported.
    auto abandon = [&](std::string error) {
        fd.close();
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };

    // A replaced file keeps its permission bits, as an in-place write would.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd.get(), existing.st_mode & 07777);
    }
    if (auto written = write_all(fd.get(), pieces); !written) return abandon(written.error());
    // Any change after this moment is stamped with a time at or after the
    // coarse clock's present reading, so one just before it can be no
    // later change's time.
    timespec stamp{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &stamp);
    // Steps back one nanosecond, borrowing from the seconds when there is none to take: 1000 s and
    // 0 ns becomes 999 s and 999999999 ns.
    if (stamp.tv_nsec > 0) {
        --stamp.tv_nsec;
    } else {
        --stamp.tv_sec;
        stamp.tv_nsec = 999999999L;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, stamp};
    // Set after the last write, which would move the modification time again, and before the
    // flush, so that the time is flushed along with the content.
    const bool distinct = ::futimens(fd.get(), times) == 0;
    if (::fsync(fd.get()) != 0) return abandon(last_system_error_text());
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(last_system_error_text());
    struct stat written {};
    // Taken after the rename because that may change the change time, and from the descriptor so
    // that it describes this file even if another writer has since replaced the path.
    const int stat_result = ::fstat(fd.get(), &written);
    fd.close();
    // Make the rename itself durable; a failure here loses nothing.
    const UniqueFd directory(
        ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    // The replacement has happened, so this is no failure; the default identity has size -1, which
    // matches no real file.
    if (stat_result != 0) return ReplacedFile{};
    // The time is read back because a file system may accept it yet store it more coarsely, for
    // instance in whole seconds; such a file is not called distinct.
    return ReplacedFile{identity_of(written), distinct && same_time(written.st_mtim, stamp)};
}

// ".orvik.json.tmp-4242-7" gives 4242. The last infix is used, so a replaced file whose own name
// contains ".tmp-" is still split correctly.
std::optional<pid_t> temporary_owner(std::string_view name) {
    // "." + the replaced file's name + ".tmp-" + pid + "-" + sequence.
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    const auto infix = name.rfind(kTemporaryInfix);
    if (infix == std::string_view::npos || infix < 2) return std::nullopt;
    const std::string_view numbers = name.substr(infix + kTemporaryInfix.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = numbers.substr(0, dash);
    // Nine digits at most keeps the value within a 32-bit pid_t, so the cast cannot turn it into
    // another process's number.
    if (!all_digits(pid) || !all_digits(numbers.substr(dash + 1)) || pid.size() > 9) {
        return std::nullopt;
    }
    const long value = std::strtol(std::string(pid).c_str(), nullptr, 10);
    // Zero must not get through: kill would take it for the caller's whole process group.
    if (value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

// The registry is searched by the full path as text, so the directory must be spelled as
// parent_directory gives it for the files written there.
void remove_stale_temporaries(const std::string& directory) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return;
    const pid_t self = ::getpid();
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        const auto owner = temporary_owner(name);
        if (!owner) continue;
        // This process's own are left while it writes them; another's only
        // once that process is gone.
        const bool gone = *owner == self ? !being_written(directory + "/" + name)
                                         : ::kill(*owner, 0) != 0 && errno == ESRCH;
        if (gone) ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}

// The wait releases the mutex, letting destructors take their names out, and holds it again when
// it returns, so the set cannot change during the removal loop. The stopping flag is not reset, so
// later replacements in this process fail with kStoppingText.
bool finish_file_writes(std::chrono::milliseconds wait) {
    WritesInProgress& writes = writes_in_progress();
    std::unique_lock lock(writes.mutex);
    writes.stopping = true;
    const bool finished =
        writes.finished.wait_for(lock, wait, [&] { return writes.temporaries.empty(); });
    // A write still going after the wait is abandoned: its rename, should it
    // still come, finds no file, and the file it would replace stays whole.
    for (const auto& temporary : writes.temporaries) ::unlink(temporary.c_str());
    return finished;
}

Status write_file_atomically(const std::string& path, const std::string& content) {
    auto written = replace_file(path, content);
    if (!written) return written.failure();
    return ok_status();
}

}  // namespace orvik
