#include "lib/system/new_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/config/catalogue.hpp"

namespace orvik {

namespace fs = std::filesystem;

Result<std::string> create_project_folder(const std::string& parent, const std::string& name,
                                          const std::string& template_folder) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        has_nul(name) || trim(name).empty()) {
        return error_code("folderNameInvalid").with(name);
    }
    const std::string where = expand_home_path(parent);
    if (where.empty() || where.front() != '/' || has_nul(where)) {
        return error_code("folderNotAbsolute").with(parent);
    }
    const std::string path =
        (where.size() > 1 && where.back() == '/' ? where.substr(0, where.size() - 1) : where) +
        "/" + name;
    // mkdir is the check: it refuses an existing name of any kind, so a race
    // with another program can never hand over a folder that was not made here.
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST) return error_code("folderExists").with(path);
        return error_code("folderCreateFailed").with(last_system_error_text());
    }
    if (!template_folder.empty()) {
        std::error_code error;
        // The template itself may be a link to the folder (it is listed so);
        // links inside it are copied as links.
        const fs::path source = fs::canonical(template_folder, error);
        for (fs::directory_iterator it(source, error), end; !error && it != end;
             it.increment(error)) {
            // A template that is a repository gives its files, not its history
            // and remote: the new project's Git repository is its own.
            if (it->path().filename() == ".git") continue;
            fs::copy(it->path(), fs::path(path) / it->path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        }
        if (error) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
            return error_code("templateCopyFailed").with(system_error_text(error.value()));
        }
    }
    return path;
}

std::vector<std::string> list_templates(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        if (it->is_directory(kind)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orvik
