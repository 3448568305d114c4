#pragma once

// Backups of the configuration: writing the current file elsewhere, reading
// a file as a backup, and replacing the configuration with one (keeping the
// replaced catalogue beside it).

#include <cstddef>
#include <optional>
#include <string>

#include "lib/base/error_codes.hpp"
#include "lib/base/result.hpp"
#include "lib/config/files.hpp"
#include "lib/config/records.hpp"

namespace orvik {

// Writes orvik.json as it stands (the default document when there is none)
// to `target_path`; failures to read or write it are exportFailed.
Status export_config(const std::string& target_path);

// A backup file's record. Any JSON object reads as a configuration (missing
// members take their defaults), so a file is taken as a backup only when it
// holds at least one of the configuration's own members; otherwise an
// unrelated file would replace the whole catalogue with nothing. Errors:
// backupUnreadable, backupInvalid, notABackup.
Result<AppConfig> read_backup(const std::string& source_path);
// The table's text, a literal and so ended by a NUL.
inline constexpr const char* kNotABackupText = error_code("notABackup").text.data();

// Replaces the configuration with a backup's record (read as read_backup
// reads it), after keeping the current file beside it as
// orvik.json.before-import-{unix seconds}; the newest kImportCopiesKept such
// copies are kept. `written` receives the identity of the file it wrote.
// Besides read_backup's errors, failures to store it are importFailed.
Result<AppConfig> import_config(const std::string& source_path,
                                std::optional<FileIdentity>* written = nullptr);

inline constexpr const char* kBeforeImportInfix = ".before-import-";
inline constexpr std::size_t kImportCopiesKept = 5;

}  // namespace orvik
