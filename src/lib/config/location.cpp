/*
 * Picks the per-user configuration folder from the environment, or from the password database when
 * that gives nothing usable, and creates it. config_path builds on config_directory, so merely
 * asking for the file's path also creates the folder, and a failure there is passed on unchanged.
 */
#include "lib/config/location.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"

namespace orvik {

Result<std::string> config_directory() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty value is passed over for HOME.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        base = std::string(entry->pw_dir) + "/.config";
    } else {
        return error_code("configFolderFailed").with("unknown path");
    }
    const std::string directory = base + "/" + kApplicationIdentifier;
    std::error_code error;
    // A folder that already exists sets no error.
    std::filesystem::create_directories(directory, error);
    if (error) return error_code("configFolderFailed").with(system_error_text(error.value()));
    return directory;
}

Result<std::string> config_path() {
    auto directory = config_directory();
    if (!directory) return directory.failure();
    return directory.value() + "/" + kConfigFileName;
}

}  // namespace orvik
