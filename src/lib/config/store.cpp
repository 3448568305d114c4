#include "lib/config/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/files.hpp"
#include "lib/config/location.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/writer.hpp"

namespace orvik {
namespace {

bool later_than(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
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

// A file that was read whole and did not read as a configuration: until its
// identity changes, every call is answered with the same failure without
// reading it again (a large broken file would otherwise be read and parsed
// by each of them).
struct FailedRead {
    std::string path;
    FileIdentity identity;
    int kind = 0;
    std::string error;
};

struct Held {
    std::mutex mutex;
    std::shared_ptr<const HeldEntry> entry;
    std::shared_ptr<const FailedRead> failed;
    // The file this process is replacing, from before its rename until the
    // copy written is held (one writer at a time: the writer lock).
    std::string replacing;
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

// Marks the file as being replaced by this process while it lives.
class Replacing {
public:
    explicit Replacing(const std::string& path) {
        std::lock_guard<std::mutex> lock(held().mutex);
        held().replacing = path;
    }
    ~Replacing() {
        std::lock_guard<std::mutex> lock(held().mutex);
        held().replacing.clear();
    }
    Replacing(const Replacing&) = delete;
    Replacing& operator=(const Replacing&) = delete;
};

bool being_replaced(const std::string& path) {
    std::lock_guard<std::mutex> lock(held().mutex);
    return held().replacing == path;
}

void install_written_entry(std::shared_ptr<const HeldEntry> next) {
    std::shared_ptr<const HeldEntry> previous;
    std::lock_guard<std::mutex> lock(held().mutex);
    previous = std::move(held().entry);
    held().entry = std::move(next);
}

// The texts the projects of the held copy remember for the next write are
// dropped once calls have stopped for a while: a write after a quiet spell
// is rare enough to write every project afresh.
void forget_written_texts_when_quiet() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        on_quiet([] {
            if (const auto entry = held_entry()) entry->config->projects.forget_written_texts();
        });
    });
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

std::shared_ptr<const FailedRead> failed_read() {
    std::lock_guard<std::mutex> lock(held().mutex);
    return held().failed;
}

void remember_failure(const std::string& path, const FileIdentity& identity, ReadFailure kind,
                      const std::string& error) {
    auto failed = std::make_shared<const FailedRead>(
        FailedRead{path, identity, static_cast<int>(kind), error});
    std::lock_guard<std::mutex> lock(held().mutex);
    held().failed = std::move(failed);
}

ReadOutcome read_held(const std::string& path) {
    note_config_activity();
    const timespec before = coarse_now();
    auto presence = presence_of(path);
    if (!presence) return fail_outcome(ReadFailure::Reach, presence.error());
    if (!presence->exists) return found(default_snapshot(), std::nullopt);
    if (const auto failed = failed_read();
        failed && failed->path == path && failed->identity == identity_of(presence->info)) {
        return fail_outcome(static_cast<ReadFailure>(failed->kind), failed->error);
    }

    const auto entry = held_entry();
    const bool same_file = entry && entry->path == path;
    if (same_file && !entry->unsettled_text && entry->identity == identity_of(presence->info)) {
        return found(entry->config, entry->identity);
    }
    // A write of this process has renamed its file into place and not yet
    // made it the held copy. Until that write is answered, the copy held
    // is as right an answer as the new one; reading and parsing the whole
    // file for it cost every reader that came in this moment (a directory
    // flush long) a full parse, tens of milliseconds at 10,000 projects.
    if (same_file && being_replaced(path)) return found(entry->config, entry->identity);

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
    // A failure is remembered only for a settled file, whose identity must
    // change with its content.
    if (!is_valid_utf8(file.text)) {
        if (now_settled) {
            remember_failure(path, file.identity, ReadFailure::Encoding, kInvalidUtf8Text);
        }
        return fail_outcome(ReadFailure::Encoding, kInvalidUtf8Text);
    }
    auto config = read_app_config(file.text);
    if (!config) {
        if (now_settled)
            remember_failure(path, file.identity, ReadFailure::Content, config.error());
        return fail_outcome(ReadFailure::Content, config.error());
    }
    ConfigSnapshot snapshot = make_snapshot(std::move(config).value());
    std::shared_ptr<const std::string> unsettled;
    if (!now_settled) unsettled = std::make_shared<const std::string>(std::move(file.text));
    install_entry(entry, std::make_shared<HeldEntry>(
                             HeldEntry{path, file.identity, snapshot, std::move(unsettled)}));
    return found(std::move(snapshot), file.identity);
}

// A read that failed, as the caller is told: a file that cannot be reached or
// is not UTF-8 with its code; one that is not a configuration in
// `content_code`'s words, or as the reader's description alone.
Error read_failure(const ReadOutcome& outcome, const ErrorCode* content_code) {
    switch (outcome.failure) {
        case ReadFailure::Encoding:
            return error_code("configNotUtf8").with();
        case ReadFailure::Content:
            return content_code ? content_code->with(outcome.error) : fail(outcome.error);
        case ReadFailure::Reach:
        case ReadFailure::None:
            break;
    }
    return error_code("configUnreadable").with(outcome.error);
}

}  // namespace

Result<IdentifiedSnapshot> read_identified_config(const std::string& path,
                                                  const ErrorCode* content_code) {
    ReadOutcome outcome = read_held(path);
    if (outcome.failure != ReadFailure::None) return read_failure(outcome, content_code);
    return std::move(outcome.snapshot);
}

Result<ConfigSnapshot> read_config(const std::string& path) {
    auto read = read_identified_config(path);
    if (!read) return read.failure();
    return std::move(read.value().config);
}

Result<std::optional<FileIdentity>> current_identity(const std::string& path) {
    auto presence = presence_of(path);
    if (!presence) return presence.failure();
    if (!presence->exists) return std::optional<FileIdentity>{};
    return std::optional<FileIdentity>(identity_of(presence->info));
}

ConfigWriteLock::ConfigWriteLock(std::unique_lock<std::timed_mutex> in_process, UniqueFd file_lock)
    : in_process_(std::move(in_process)), file_lock_(std::move(file_lock)) {}

ConfigWriteLock::ConfigWriteLock(ConfigWriteLock&& other) noexcept = default;

// The descriptor is closed first, which releases the advisory lock, and the
// in-process lock after it.
ConfigWriteLock::~ConfigWriteLock() = default;

Result<ConfigWriteLock> lock_config_writes(const std::string& path,
                                           std::chrono::steady_clock::time_point deadline) {
    static auto* in_process = new std::timed_mutex();
    std::unique_lock<std::timed_mutex> held_in_process(*in_process, std::defer_lock);
    if (!held_in_process.try_lock_until(deadline)) return error_code("catalogueBusy").with();
    const std::string lock_path = parent_directory(path) + "/" + kWriterLockFileName;
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) return fail(last_system_error_text());
    // flock cannot wait with a time limit, so it is asked again and again,
    // soon at first and then every few milliseconds.
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return fail(last_system_error_text());
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return error_code("catalogueBusy").with();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
    }
    return ConfigWriteLock(std::move(held_in_process), std::move(fd));
}

Result<ConfigWriteLock> lock_config_writes(const std::string& path) {
    return lock_config_writes(path, std::chrono::steady_clock::now() + kWriterLockWait);
}

Status store_config_locked(const ConfigWriteLock&, const std::string& path, AppConfig config) {
    forget_written_texts_when_quiet();
    const ConfigPieces text = write_app_config_pieces(config);
    // The file to be replaced must be reachable, and is kept aside when it
    // does not read as a configuration. One this process wrote or read and
    // that has not changed since is known to read.
    auto presence = presence_of(path);
    if (!presence) return presence.failure();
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
    const std::vector<std::string_view> pieces = text.views();
    const Replacing replacing(path);
    auto written = replace_file_pieces(path, pieces);
    if (!written) return written.failure();
    // A file that no later change can leave with the same identity is
    // trusted as written; otherwise its text is kept to compare with until
    // it settles.
    std::shared_ptr<const std::string> unsettled;
    if (!written->distinct) unsettled = std::make_shared<const std::string>(text.joined());
    install_written_entry(std::make_shared<HeldEntry>(HeldEntry{
        path, written->identity, make_snapshot(std::move(config)), std::move(unsettled)}));
    return ok_status();
}

Result<AppConfig> load_config() {
    auto path = config_path();
    if (!path) return path.failure();
    auto read = read_identified_config(path.value(), &error_code("configParseFailed"));
    if (!read) return read.failure();
    return *read->config;
}

Status save_config(const AppConfig& config) {
    auto path = config_path();
    if (!path) return path.failure();
    auto held_lock = lock_config_writes(path.value());
    if (!held_lock) return error_code("saveFailed").tag(held_lock.failure());
    auto stored = store_config_locked(held_lock.value(), path.value(), config);
    if (!stored) return error_code("saveFailed").tag(stored.failure());
    return stored;
}

}  // namespace orvik
