#pragma once

// The configuration file "orvik.json": where it lives, and the four
// operations the window uses on it. Every write goes through one atomic
// writer guarded by one process-wide lock.

#include <mutex>
#include <optional>
#include <string>

#include "config.hpp"
#include "result.hpp"

namespace orvik {

inline constexpr const char* kApplicationIdentifier = "app.orvik.launcher";
inline constexpr const char* kConfigFileName = "orvik.json";

// $XDG_CONFIG_HOME/app.orvik.launcher, else $HOME/.config/app.orvik.launcher;
// created with its parents.
Result<std::string> config_directory();
// The full path of orvik.json inside config_directory().
Result<std::string> config_path();

Result<AppConfig> load_config();
Status save_config(const AppConfig& config);
Status export_config(const std::string& target_path);
Result<AppConfig> import_config(const std::string& source_path);

// Holding this serialises every writer of orvik.json in the process. A
// caller that reads, changes and writes the file holds it throughout, so no
// other write can land in between.
using ConfigWriteLock = std::unique_lock<std::mutex>;
ConfigWriteLock lock_config_writes();

// Writes the record with the lock already held: keeps an unreadable file
// aside first, then replaces the file atomically.
Status store_config_locked(const ConfigWriteLock& held, const std::string& path,
                           const AppConfig& config);

// Reads a whole file as UTF-8 text; errors are system error texts.
Result<std::string> read_text_file(const std::string& path);
// The text of orvik.json, or nothing when the file does not exist.
Result<std::optional<std::string>> read_config_text(const std::string& path);

// Writes `content` to a new file in the same directory, flushes it and
// renames it over `path`; on failure nothing is left behind.
Status write_file_atomically(const std::string& path, const std::string& content);

bool is_valid_utf8(std::string_view text);

}  // namespace orvik
