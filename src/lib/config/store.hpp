#pragma once

// The configuration file "orvik.json": the parsed copy the core keeps of it
// between calls, and the lock every writer holds.
//
// Readers take the held copy after checking the file's identity (device,
// inode, size, modification and change times); a file changed by anyone is
// read again, an unchanged one is not. Writers hold the in-process writer
// lock and an advisory lock on a file in the configuration folder from their
// read to their rename, so two Orvik processes never lose each other's
// writes; the held copy is then replaced by what was written, so a reader
// sees the whole write or none of it.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/error_codes.hpp"
#include "lib/base/result.hpp"
#include "lib/base/unique_fd.hpp"
#include "lib/config/files.hpp"
#include "lib/config/location.hpp"
#include "lib/config/reclaimer.hpp"
#include "lib/config/records.hpp"

namespace orvik {

// Beside orvik.json; writers of every Orvik process lock it. Never removed,
// since a lock on a removed file would no longer exclude anyone.
inline constexpr const char* kWriterLockFileName = ".orvik.json.lock";

// The configuration at `path` now: the held copy when the file is the one it
// was made from, else the file read and parsed again. A missing file gives
// the default document; a file that does not read as a configuration gives
// the reader's description (with its position), on every call.
Result<ConfigSnapshot> read_config(const std::string& path);
// The same, with the identity of the file it came from (none when missing).
struct IdentifiedSnapshot {
    ConfigSnapshot config;
    std::optional<FileIdentity> identity;
};
// A file that cannot be reached fails as configUnreadable, one that is not
// UTF-8 as configNotUtf8; one that is not a configuration gives the reader's
// description, as `content_code` words it when given.
Result<IdentifiedSnapshot> read_identified_config(const std::string& path,
                                                  const ErrorCode* content_code = nullptr);
// The identity of the file at `path` now (none when it does not exist).
Result<std::optional<FileIdentity>> current_identity(const std::string& path);

// The configuration now; a file that is not one fails as configParseFailed.
Result<AppConfig> load_config();
// Stores the record under the writer lock; failures to write are saveFailed.
Status save_config(const AppConfig& config);

// How long a writer waits for the writer lock before it gives up: a process
// that holds the lock for longer (stopped in a debugger, say) must not make
// every write wait forever and then apply it long after its caller gave up.
inline constexpr std::chrono::milliseconds kWriterLockWait{5000};

// Held by every writer of orvik.json from its read to its rename: the
// process's own writer lock, then an advisory lock (flock) on the lock file
// in the configuration folder, which the kernel releases if the process dies.
class ConfigWriteLock {
public:
    ConfigWriteLock(ConfigWriteLock&& other) noexcept;
    ConfigWriteLock& operator=(ConfigWriteLock&&) = delete;
    ConfigWriteLock(const ConfigWriteLock&) = delete;
    ~ConfigWriteLock();

private:
    friend Result<ConfigWriteLock> lock_config_writes(const std::string& path,
                                                      std::chrono::steady_clock::time_point);
    ConfigWriteLock(std::unique_lock<std::timed_mutex> in_process, UniqueFd file_lock);
    std::unique_lock<std::timed_mutex> in_process_;
    UniqueFd file_lock_;
};
// Fails with the system's text when the lock file cannot be opened (a
// read-only configuration folder, say), and as catalogueBusy when the lock
// is not had by `deadline`; nothing is waited for after it.
Result<ConfigWriteLock> lock_config_writes(const std::string& path,
                                           std::chrono::steady_clock::time_point deadline);
// The same, waiting kWriterLockWait at most.
Result<ConfigWriteLock> lock_config_writes(const std::string& path);

// Writes the record with the lock held: keeps an unreadable file aside
// first, replaces the file atomically, and makes the written record the
// held copy. Temporary files of earlier saves that were killed are removed.
Status store_config_locked(const ConfigWriteLock& held, const std::string& path, AppConfig config);

}  // namespace orvik
