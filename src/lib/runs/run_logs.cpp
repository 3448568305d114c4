/*
 * Chooses and creates the folders for run logs, builds log file names and deletes old logs. The
 * name format ties these together: prune_logs finds a project's logs and their age by parsing what
 * log_file_name wrote, so a change to one needs the same change in the other.
 */
#include "lib/runs/run_logs.hpp"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "lib/base/system_error.hpp"

namespace orvik::runs {

Result<std::string> state_directory() {
    std::string base;
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_STATE_HOME is passed over, since the folder would then depend on the working
    // directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] != '\0') {
        base = std::string(home) + "/.local/state";
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        base = std::string(entry->pw_dir) + "/.local/state";
    } else {
        return fail("unknown path");
    }
    const std::string directory = base + "/app.orvik.launcher";
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail(system_error_text(error.value()));
    return directory;
}

Result<std::string> run_log_directory() {
    auto state = state_directory();
    if (!state) return state;
    const std::string directory = state.value() + "/runs";
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail(system_error_text(error.value()));
    // What programs print can hold tokens and paths: the user's alone.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return directory;
}

// "a~b" becomes "a%7Eb". A long id stops once the part passes 120 characters and gains "%%" and 16
// hex digits, 141 characters at most. Escaping never yields "%%" or a lone "%", so neither a
// shortened id nor the empty one, "%", can match another id's part.
std::string log_name_part(const std::string& project_id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : project_id) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || c == '_' || c == '-';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
        // Names stay well under the file system's limit; a long id ends in a
        // digest of all of it, so two ids that begin alike never share a part
        // (and one project's logs are never pruned as another's).
        if (out.size() > 120) {
            std::uint64_t digest = 14695981039346656037ull;
            for (const char d : project_id) {
                digest = (digest ^ static_cast<unsigned char>(d)) * 1099511628211ull;
            }
            out += "%%";
            for (int shift = 60; shift >= 0; shift -= 4)
                out.push_back(kHex[(digest >> shift) & 0xF]);
            break;
        }
    }
    return out.empty() ? "%" : out;
}

std::string log_file_name(const std::string& project_id, std::int64_t started_ms,
                          const std::string& run_id) {
    return log_name_part(project_id) + "~" + std::to_string(started_ms) + "~" +
           log_name_part(run_id) + ".log";
}

void prune_logs(const std::string& directory, const std::string& project_id, std::size_t keep,
                const std::set<std::string>& in_use) {
    // The closing "~" keeps project "a" from matching the logs of "ab".
    const std::string prefix = log_name_part(project_id) + "~";
    std::vector<std::pair<long long, std::string>> logs;
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const char* rest = name.c_str() + prefix.size();
        char* end = nullptr;
        const long long started = std::strtoll(rest, &end, 10);
        // Leaves alone files whose name has no number and "~" after the prefix.
        if (end == rest || end[0] != '~') continue;
        logs.emplace_back(started, name);
    }
    ::closedir(listing);
    if (logs.size() <= keep) return;
    // Sorts by start time as a number, so 999 comes before 1000, and by name when the times are
    // equal.
    std::sort(logs.begin(), logs.end());
    // With five logs and `keep` 3, indexes 0 and 1 go. Adding `keep` on the left avoids an
    // unsigned subtraction. A log in use is skipped without a newer one going in its place, so
    // more than `keep` may remain.
    for (std::size_t i = 0; i + keep < logs.size(); ++i) {
        const std::string path = directory + "/" + logs[i].second;
        // `in_use` is compared as text, so its paths must be built the same way: directory, "/",
        // name.
        if (!in_use.count(path)) ::unlink(path.c_str());
    }
}

}  // namespace orvik::runs
