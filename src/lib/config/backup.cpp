#include "lib/config/backup.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "lib/base/error_codes.hpp"
#include "lib/base/json_text.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/files.hpp"
#include "lib/config/layout.hpp"
#include "lib/config/location.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"

namespace orvik {

Status export_config(const std::string& target_path) {
    auto path = config_path();
    if (!path) return path.failure();
    auto text = read_config_text(path.value());
    if (!text) return error_code("exportFailed").tag(text.failure());
    const std::string content =
        text.value() ? *text.value() : write_app_config(default_app_config());
    if (auto written = write_file(target_path, content); !written) {
        return error_code("exportFailed").tag(written.failure());
    }
    return ok_status();
}

Result<AppConfig> read_backup(const std::string& source_path) {
    auto text = read_text_file(source_path);
    if (!text) return error_code("backupUnreadable").with(text.error());
    auto config = read_app_config(text.value());
    if (!config) return error_code("backupInvalid").with(config.error());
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
    if (!own_member) return error_code("notABackup").with();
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
        return text.failure();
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
    if (auto written = replace_file(name, text->text); !written) return written.failure();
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
    const ErrorCode& failed = error_code("importFailed");
    auto path = config_path();
    if (!path) return path.failure();
    auto lock = lock_config_writes(path.value());
    if (!lock) return failed.tag(lock.failure());
    if (auto kept = keep_before_import(path.value()); !kept) return failed.tag(kept.failure());
    if (auto stored = store_config_locked(lock.value(), path.value(), config.value()); !stored) {
        return failed.tag(stored.failure());
    }
    if (written) {
        auto identity = current_identity(path.value());
        *written = identity ? identity.value() : std::nullopt;
    }
    return config;
}

}  // namespace orvik
