#pragma once

// The configuration file "orvik.json": where it lives, the parsed copy the
// core keeps of it between calls, and the one way it is written.
//
// Readers take the held copy after checking the file's identity (device,
// inode, size, modification and change times); a file changed by anyone is
// read again, an unchanged one is not. Writers hold the in-process writer
// lock and an advisory lock on a file in the configuration folder from their
// read to their rename, so two Orvik processes never lose each other's
// writes; the held copy is then replaced by what was written, so a reader
// sees the whole write or none of it.

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"

namespace orvik {

inline constexpr const char* kApplicationIdentifier = "app.orvik.launcher";
inline constexpr const char* kConfigFileName = "orvik.json";
// Beside orvik.json; writers of every Orvik process lock it. Never removed,
// since a lock on a removed file would no longer exclude anyone.
inline constexpr const char* kWriterLockFileName = ".orvik.json.lock";

// $XDG_CONFIG_HOME/app.orvik.launcher, else $HOME/.config/app.orvik.launcher;
// created with its parents.
Result<std::string> config_directory();
// The full path of orvik.json inside config_directory().
Result<std::string> config_path();

// A parsed configuration as it stood in the file (or the default document
// when there is no file). Never changed once made, so any number of threads
// may read it while a writer prepares the next one.
using ConfigSnapshot = std::shared_ptr<const AppConfig>;

// What identifies one state of the file: a rewrite in place, a rename over
// it or a touch all change at least one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const FileIdentity& other) const;
};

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
// A file that is not a configuration gives the reader's description after
// `content_error_prefix`.
Result<IdentifiedSnapshot> read_identified_config(const std::string& path,
                                                  std::string_view content_error_prefix = "");
// The identity of the file at `path` now (none when it does not exist).
Result<std::optional<FileIdentity>> current_identity(const std::string& path);

Result<AppConfig> load_config();
Status save_config(const AppConfig& config);
Status export_config(const std::string& target_path);
// Replaces the configuration with a backup's record (read as read_backup
// reads it), after keeping the current file beside it as
// orvik.json.before-import-{unix seconds}; the newest kImportCopiesKept such
// copies are kept. `written` receives the identity of the file it wrote.
Result<AppConfig> import_config(const std::string& source_path,
                                std::optional<FileIdentity>* written = nullptr);

inline constexpr const char* kBeforeImportInfix = ".before-import-";
inline constexpr std::size_t kImportCopiesKept = 5;

// A backup file's record. Any JSON object reads as a configuration (missing
// members take their defaults), so a file is taken as a backup only when it
// holds at least one of the configuration's own members; otherwise an
// unrelated file would replace the whole catalogue with nothing. Errors:
// "无法读取文件: {system text}", "配置文件格式不正确: {reader's description}",
// kNotABackupText.
Result<AppConfig> read_backup(const std::string& source_path);
inline constexpr const char* kNotABackupText = "配置文件格式不正确: 文件中没有任何 Orvik 配置项";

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
    friend Result<ConfigWriteLock> lock_config_writes(const std::string& path);
    ConfigWriteLock(std::unique_lock<std::mutex> in_process, int file_lock);
    std::unique_lock<std::mutex> in_process_;
    int file_lock_ = -1;
};
// Fails with the system's text when the lock file cannot be opened (a
// read-only configuration folder, say).
Result<ConfigWriteLock> lock_config_writes(const std::string& path);

// Writes the record with the lock held: keeps an unreadable file aside
// first, replaces the file atomically, and makes the written record the
// held copy. Temporary files of earlier saves that were killed are removed.
Status store_config_locked(const ConfigWriteLock& held, const std::string& path, AppConfig config);

// Reads a whole file as UTF-8 text; errors are system error texts.
Result<std::string> read_text_file(const std::string& path);
// The text of orvik.json, or nothing when the file does not exist. Any other
// failure to reach it (a link loop, a dangling link, no permission, not a
// regular file) is an error.
Result<std::optional<std::string>> read_config_text(const std::string& path);

// Writes `content` to a new file in the same directory, flushes it and
// renames it over `path`; on failure nothing is left behind. A link stays a
// link and the file it points to is replaced; a link whose target cannot be
// reached is an error.
Status write_file_atomically(const std::string& path, const std::string& content);

}  // namespace orvik
