#include "lib/config/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <thread>

#include "lib/base/json_text.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/config/layout.hpp"

namespace orvik {
namespace {

constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";
constexpr const char* kTemporaryPrefix = ".orvik.json.tmp-";

std::string parent_directory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later_than(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// ---------------------------------------------------------------- snapshots

// Dropping a large configuration frees a hundred thousand small blocks, and
// answers of megabytes are made and dropped on every call; the heap keeps
// such memory for reuse (faulting fresh pages in on every call costs more
// than the work itself). A retired snapshot is freed on a thread of its own,
// off every request's path, and once calls have stopped for a second the
// heap is trimmed, so idle memory falls back after a burst.
class Reclaimer {
public:
    void retire(const AppConfig* config) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(config);
            start_locked();
        }
        wake_.notify_one();
    }

    void note_activity() {
        activity_.fetch_add(1, std::memory_order_relaxed);
        if (!started_flag_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(mutex_);
            start_locked();
        }
    }

private:
    void start_locked() {
        if (started_flag_.load(std::memory_order_relaxed)) return;
        started_flag_.store(true, std::memory_order_release);
        std::thread([this] { run(); }).detach();
    }

    void run() {
        using namespace std::chrono_literals;
        std::uint64_t seen = activity_.load();
        std::uint64_t trimmed = seen;
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait_for(lock, 1s, [this] { return !queue_.empty(); });
            while (!queue_.empty()) {
                const AppConfig* config = queue_.front();
                queue_.pop_front();
                lock.unlock();
                delete config;
                lock.lock();
            }
            const std::uint64_t now = activity_.load();
            // Quiet for a whole wait since the last call: give memory back.
            if (now == seen && now != trimmed) {
                lock.unlock();
                ::malloc_trim(0);
                lock.lock();
                trimmed = now;
            }
            seen = now;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<const AppConfig*> queue_;
    std::atomic<bool> started_flag_{false};
    std::atomic<std::uint64_t> activity_{0};
};

Reclaimer& reclaimer() {
    // Never destroyed: its thread may still wait on it while the process ends.
    static auto* instance = new Reclaimer();
    return *instance;
}

ConfigSnapshot make_snapshot(AppConfig config) {
    return ConfigSnapshot(new AppConfig(std::move(config)),
                          [](const AppConfig* retired) { reclaimer().retire(retired); });
}

ConfigSnapshot default_snapshot() {
    static const auto* snapshot = new ConfigSnapshot(make_snapshot(default_app_config()));
    return *snapshot;
}

// The held copy of one file. Until the file is settled (its change time lies
// a clock tick before a read of it), a later write within the same tick could
// leave every part of its identity as it was; until then the text is kept and
// each call compares the file with it.
struct HeldEntry {
    std::string path;
    FileIdentity identity;
    ConfigSnapshot config;
    std::shared_ptr<const std::string> unsettled_text;
};

struct Held {
    std::mutex mutex;
    std::shared_ptr<const HeldEntry> entry;
};

Held& held() {
    static auto* instance = new Held();
    return *instance;
}

std::shared_ptr<const HeldEntry> held_entry() {
    std::lock_guard<std::mutex> lock(held().mutex);
    return held().entry;
}

// Installs `next` unless someone installed another entry since `seen` was
// taken: a reader that raced a writer must not bring back an older copy.
void install_entry(const std::shared_ptr<const HeldEntry>& seen,
                   std::shared_ptr<const HeldEntry> next) {
    std::lock_guard<std::mutex> lock(held().mutex);
    if (held().entry == seen) held().entry = std::move(next);
}

void install_written_entry(std::shared_ptr<const HeldEntry> next) {
    std::shared_ptr<const HeldEntry> previous;
    std::lock_guard<std::mutex> lock(held().mutex);
    previous = std::move(held().entry);
    held().entry = std::move(next);
}

timespec coarse_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether a file whose identity was taken after `before` can no longer be
// changed without its change time moving: file times come from the same
// coarse clock, so once that clock has passed the change time by a full
// tick, any later change gets a later time.
bool settled(const FileIdentity& identity, const timespec& before) {
    static const timespec tick = [] {
        timespec resolution{};
        ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
        return resolution;
    }();
    timespec limit = identity.changed;
    limit.tv_sec += tick.tv_sec;
    limit.tv_nsec += tick.tv_nsec;
    if (limit.tv_nsec >= 1000000000L) {
        limit.tv_nsec -= 1000000000L;
        ++limit.tv_sec;
    }
    return later_than(before, limit);
}

// ---------------------------------------------------------------- reaching the file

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
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return system_error_text(EISDIR);
    return path + " is not a regular file but " + file_type_name(mode);
}

// What stands at the path: nothing (no configuration yet), a regular file,
// or an error. Only a missing final path means "nothing"; a link whose
// target is missing, a link loop or a folder that may not be searched are
// errors, so the link is never replaced by a fresh default file.
struct Presence {
    bool exists = false;
    struct stat info {};
};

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
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return fail(path + " links to " + target +
                    ", which cannot be reached: " + system_error_text(ENOENT));
    }
    return presence;
}

// A regular file's whole text together with the identity it had while it was
// read; a file changed during the read is read again.
struct FileText {
    std::string text;
    FileIdentity identity;
};

Result<FileText> read_regular_file(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(last_system_error_text());
        struct stat before {};
        if (::fstat(fd, &before) != 0) {
            const std::string error = last_system_error_text();
            ::close(fd);
            return fail(error);
        }
        if (auto refused = refuse_irregular(path, before.st_mode)) {
            ::close(fd);
            return fail(*refused);
        }
        std::string text(static_cast<std::size_t>(before.st_size > 0 ? before.st_size : 0) + 1,
                         '\0');
        std::size_t length = 0;
        while (true) {
            if (length == text.size()) text.resize(text.size() * 2 + 4096);
            const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
            if (n < 0) {
                if (errno == EINTR) continue;
                const std::string error = last_system_error_text();
                ::close(fd);
                return fail(error);
            }
            if (n == 0) break;
            length += static_cast<std::size_t>(n);
        }
        struct stat after {};
        const bool stable = ::fstat(fd, &after) == 0 && identity_of(after) == identity_of(before);
        ::close(fd);
        if (!stable && attempt < 5) continue;
        text.resize(length);
        return FileText{std::move(text), identity_of(after)};
    }
}

// ---------------------------------------------------------------- reading

// Reach: the file could not be read; Encoding and Content: it was read but
// is not UTF-8, or not a configuration (such a file is kept aside by a save).
enum class ReadFailure { None, Reach, Encoding, Content };

struct ReadOutcome {
    IdentifiedSnapshot snapshot;
    ReadFailure failure = ReadFailure::None;
    std::string error;
};

ReadOutcome found(ConfigSnapshot config, std::optional<FileIdentity> identity) {
    ReadOutcome outcome;
    outcome.snapshot = IdentifiedSnapshot{std::move(config), identity};
    return outcome;
}

ReadOutcome fail_outcome(ReadFailure kind, std::string error) {
    ReadOutcome outcome;
    outcome.failure = kind;
    outcome.error = std::move(error);
    return outcome;
}

ReadOutcome read_held(const std::string& path) {
    reclaimer().note_activity();
    const timespec before = coarse_now();
    auto presence = presence_of(path);
    if (!presence) return fail_outcome(ReadFailure::Reach, presence.error());
    if (!presence->exists) return found(default_snapshot(), std::nullopt);

    const auto entry = held_entry();
    const bool same_file = entry && entry->path == path;
    if (same_file && !entry->unsettled_text && entry->identity == identity_of(presence->info)) {
        return found(entry->config, entry->identity);
    }

    auto read = read_regular_file(path);
    if (!read) return fail_outcome(ReadFailure::Reach, read.error());
    FileText& file = read.value();
    const bool now_settled = settled(file.identity, before);
    if (same_file && entry->unsettled_text && entry->identity == file.identity &&
        *entry->unsettled_text == file.text) {
        if (now_settled) {
            install_entry(entry, std::make_shared<HeldEntry>(
                                     HeldEntry{path, file.identity, entry->config, nullptr}));
        }
        return found(entry->config, file.identity);
    }
    if (!is_valid_utf8(file.text)) return fail_outcome(ReadFailure::Encoding, kInvalidUtf8Text);
    auto config = read_app_config(file.text);
    if (!config) return fail_outcome(ReadFailure::Content, config.error());
    ConfigSnapshot snapshot = make_snapshot(std::move(config).value());
    std::shared_ptr<const std::string> unsettled;
    if (!now_settled) unsettled = std::make_shared<const std::string>(std::move(file.text));
    install_entry(entry, std::make_shared<HeldEntry>(
                             HeldEntry{path, file.identity, snapshot, std::move(unsettled)}));
    return found(std::move(snapshot), file.identity);
}

// ---------------------------------------------------------------- writing

// A direct whole-file write (created or replaced), as used for backups.
Status write_file(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_system_error_text());
    Status written = write_all(fd, content);
    if (::close(fd) != 0 && written) written = fail(last_system_error_text());
    return written;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves a file that no longer reads as a configuration out of the way, to
// orvik.json.unreadable-{unix seconds}, never over an earlier such file.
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

// The file a write replaces: the path itself, or the target of a link. A
// link whose target cannot be reached is an error, never replaced.
Result<std::string> write_target(const std::string& path) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        const std::string error = last_system_error_text();
        return fail(path + " is a link whose target cannot be reached: " + error);
    }
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::string temporary_name(const std::string& directory) {
    static std::atomic<unsigned> sequence{0};
    return directory + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-" +
           std::to_string(++sequence);
}

// Writes, flushes and renames; the identity is that of the new file after
// the rename (a rename changes the file's change time).
Result<FileIdentity> replace_file(const std::string& link_or_path, const std::string& content) {
    auto target = write_target(link_or_path);
    if (!target) return fail(target.error());
    const std::string& path = target.value();
    const std::string temporary = temporary_name(parent_directory(path));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_system_error_text());

    auto abandon = [&](int error_number) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(system_error_text(error_number));
    };

    // A replaced file keeps its permission bits, as an in-place write would.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    if (auto written = write_all(fd, content); !written) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(written.error());
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(errno);
    struct stat written {};
    const int stat_result = ::fstat(fd, &written);
    ::close(fd);
    // Make the rename itself durable; a failure here loses nothing.
    const int directory =
        ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    if (stat_result != 0) return FileIdentity{};
    return identity_of(written);
}

// Temporary files of saves whose process was killed before its rename. The
// caller holds the writer lock, so no Orvik process is between its read and
// its rename; a file is removed only when the process that named it is gone
// (or is this process, which is not writing one now).
void remove_stale_temporaries(const std::string& directory) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return;
    const std::string prefix = kTemporaryPrefix;
    const pid_t self = ::getpid();
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end != rest.c_str() + dash || pid <= 0) continue;
        const bool gone =
            pid == self || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone) ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

Result<std::string> config_directory() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        base = std::string(entry->pw_dir) + "/.config";
    } else {
        return fail("unknown path");
    }
    const std::string directory = base + "/" + kApplicationIdentifier;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail(system_error_text(error.value()));
    return directory;
}

Result<std::string> config_path() {
    auto directory = config_directory();
    if (!directory) return fail(directory.error());
    return directory.value() + "/" + kConfigFileName;
}

Result<IdentifiedSnapshot> read_identified_config(const std::string& path,
                                                  std::string_view content_error_prefix) {
    ReadOutcome outcome = read_held(path);
    if (outcome.failure == ReadFailure::Content) {
        return fail(std::string(content_error_prefix) + outcome.error);
    }
    if (outcome.failure != ReadFailure::None) return fail(std::move(outcome.error));
    return std::move(outcome.snapshot);
}

Result<ConfigSnapshot> read_config(const std::string& path) {
    auto read = read_identified_config(path);
    if (!read) return fail(read.error());
    return std::move(read.value().config);
}

Result<std::optional<FileIdentity>> current_identity(const std::string& path) {
    auto presence = presence_of(path);
    if (!presence) return fail(presence.error());
    if (!presence->exists) return std::optional<FileIdentity>{};
    return std::optional<FileIdentity>(identity_of(presence->info));
}

Result<std::string> read_text_file(const std::string& path) {
    auto read = read_regular_file(path);
    if (!read) return fail(read.error());
    if (!is_valid_utf8(read->text)) return fail(kInvalidUtf8Text);
    return std::move(read.value().text);
}

Result<std::optional<std::string>> read_config_text(const std::string& path) {
    auto presence = presence_of(path);
    if (!presence) return fail(presence.error());
    if (!presence->exists) return std::optional<std::string>{};
    auto text = read_text_file(path);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(text).value());
}

Status write_file_atomically(const std::string& path, const std::string& content) {
    auto written = replace_file(path, content);
    if (!written) return fail(written.error());
    return ok_status();
}

ConfigWriteLock::ConfigWriteLock(std::unique_lock<std::mutex> in_process, int file_lock)
    : in_process_(std::move(in_process)), file_lock_(file_lock) {}

ConfigWriteLock::ConfigWriteLock(ConfigWriteLock&& other) noexcept
    : in_process_(std::move(other.in_process_)), file_lock_(other.file_lock_) {
    other.file_lock_ = -1;
}

ConfigWriteLock::~ConfigWriteLock() {
    // Closing the descriptor releases the advisory lock.
    if (file_lock_ >= 0) ::close(file_lock_);
}

Result<ConfigWriteLock> lock_config_writes(const std::string& path) {
    static auto* in_process = new std::mutex();
    std::unique_lock<std::mutex> held_in_process(*in_process);
    const std::string lock_path = parent_directory(path) + "/" + kWriterLockFileName;
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(last_system_error_text());
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const std::string error = last_system_error_text();
        ::close(fd);
        return fail(error);
    }
    return ConfigWriteLock(std::move(held_in_process), fd);
}

Status store_config_locked(const ConfigWriteLock&, const std::string& path, AppConfig config) {
    std::string text = write_app_config(config);
    // The file to be replaced must be reachable, and is kept aside when it
    // does not read as a configuration. One this process wrote or read and
    // that has not changed since is known to read.
    auto presence = presence_of(path);
    if (!presence) return fail(presence.error());
    const auto entry = held_entry();
    const bool known_good = presence->exists && entry && entry->path == path &&
                            entry->identity == identity_of(presence->info);
    if (presence->exists && !known_good) {
        const ReadOutcome current = read_held(path);
        if (current.failure == ReadFailure::Reach) return fail(current.error);
        if (current.failure == ReadFailure::Encoding || current.failure == ReadFailure::Content) {
            if (auto kept = keep_aside(path); !kept) return kept;
        }
    }
    if (auto target = write_target(path); target) {
        remove_stale_temporaries(parent_directory(target.value()));
    }
    auto written = replace_file(path, text);
    if (!written) return fail(written.error());
    auto unsettled = std::make_shared<const std::string>(std::move(text));
    install_written_entry(std::make_shared<HeldEntry>(
        HeldEntry{path, written.value(), make_snapshot(std::move(config)), std::move(unsettled)}));
    return ok_status();
}

Result<AppConfig> load_config() {
    auto path = config_path();
    if (!path) return fail(path.error());
    ReadOutcome outcome = read_held(path.value());
    if (outcome.failure == ReadFailure::Content) return fail("配置文件解析失败: " + outcome.error);
    if (outcome.failure != ReadFailure::None) return fail(outcome.error);
    return *outcome.snapshot.config;
}

Status save_config(const AppConfig& config) {
    auto path = config_path();
    if (!path) return fail(path.error());
    auto held_lock = lock_config_writes(path.value());
    if (!held_lock) return fail(held_lock.error());
    return store_config_locked(held_lock.value(), path.value(), config);
}

Status export_config(const std::string& target_path) {
    auto path = config_path();
    if (!path) return fail(path.error());
    auto text = read_config_text(path.value());
    if (!text) return fail(text.error());
    const std::string content =
        text.value() ? *text.value() : write_app_config(default_app_config());
    return write_file(target_path, content);
}

Result<AppConfig> read_backup(const std::string& source_path) {
    auto text = read_text_file(source_path);
    if (!text) return fail("无法读取文件: " + text.error());
    auto config = read_app_config(text.value());
    if (!config) return fail("配置文件格式不正确: " + config.error());
    // The reader has already refused anything but an object; look at its keys.
    auto tree = parse_json_text(text.value());
    bool own_member = false;
    if (tree && tree->is_object()) {
        for (const auto& field : *layout::kAppConfig.fields) {
            if (tree->contains(field.key)) {
                own_member = true;
                break;
            }
        }
    }
    if (!own_member) return fail_coded("notABackup", kNotABackupText);
    return config;
}

namespace {

struct BeforeImportCopy {
    long long seconds = 0;
    long long sequence = 0;  // 0 for the first copy of a second
    std::string path;
    bool operator<(const BeforeImportCopy& other) const {
        return seconds != other.seconds ? seconds < other.seconds : sequence < other.sequence;
    }
};

// Copies of the catalogue kept before imports, oldest first.
std::vector<BeforeImportCopy> before_import_copies(const std::string& path) {
    const std::string directory = parent_directory(path);
    const std::string prefix = path.substr(directory.size() + 1) + kBeforeImportInfix;
    std::vector<BeforeImportCopy> found;
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return found;
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // {seconds} or {seconds}-{n}
        const char* rest = name.c_str() + prefix.size();
        char* end = nullptr;
        BeforeImportCopy copy;
        copy.seconds = std::strtoll(rest, &end, 10);
        if (end == rest) continue;
        if (*end == '-') {
            const char* more = end + 1;
            copy.sequence = std::strtoll(more, &end, 10);
            if (end == more) continue;
        }
        if (*end != '\0') continue;
        copy.path = directory + "/" + name;
        found.push_back(std::move(copy));
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

// Keeps the file an import is about to replace, under a name no earlier copy
// has (two imports within one second keep both), then drops the oldest
// copies beyond the ones kept.
Status keep_before_import(const std::string& path) {
    auto text = read_regular_file(path);
    if (!text) {
        if (!path_exists(path)) return ok_status();  // nothing to keep yet
        return fail(text.error());
    }
    // A later copy of the same second gets a higher number than every copy
    // of that second, so the order of the names is the order of the imports
    // even after the oldest were pruned.
    const long long now = std::time(nullptr);
    long long sequence = -1;
    for (const auto& copy : before_import_copies(path)) {
        if (copy.seconds == now) sequence = std::max(sequence, copy.sequence);
    }
    std::string name = path + kBeforeImportInfix + std::to_string(now);
    if (sequence >= 0) name += "-" + std::to_string(sequence + 1);
    if (auto written = replace_file(name, text->text); !written) return fail(written.error());
    auto copies = before_import_copies(path);
    for (std::size_t i = 0; i + kImportCopiesKept < copies.size(); ++i)
        ::unlink(copies[i].path.c_str());
    return ok_status();
}

}  // namespace

Result<AppConfig> import_config(const std::string& source_path,
                                std::optional<FileIdentity>* written) {
    auto config = read_backup(source_path);
    if (!config) return config;
    auto path = config_path();
    if (!path) return fail(path.error());
    auto lock = lock_config_writes(path.value());
    if (!lock) return fail(lock.error());
    if (auto kept = keep_before_import(path.value()); !kept) return fail(kept.error());
    if (auto stored = store_config_locked(lock.value(), path.value(), config.value()); !stored) {
        return fail(stored.error());
    }
    if (written) {
        auto identity = current_identity(path.value());
        *written = identity ? identity.value() : std::nullopt;
    }
    return config;
}

}  // namespace orvik
