/*
 * Keeps the paths that stat reports as directories and labels each from its text alone, without
 * resolving links for the name.
 */
#include "lib/system/dir_query.hpp"

#include <sys/stat.h>

#include <string_view>

namespace orvik {

std::string dir_display_name(const std::string& path) {
    std::string_view last;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        // The last component has no slash after it; left at npos, end + 1 would wrap to 0 and the
        // loop would never finish.
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        // For "/a/b/./" the empty part before the first slash and the "." are passed over, leaving
        // "b".
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    if (last.empty() || last == "..") return path;
    return std::string(last);
}

std::vector<DirInfo> filter_dirs(const std::vector<std::string>& paths) {
    std::vector<DirInfo> out;
    for (const auto& path : paths) {
        // No file name holds a NUL; stat would see only the part before it.
        if (path.find('\0') != std::string::npos) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        out.push_back({path, dir_display_name(path)});
    }
    return out;
}

nlohmann::ordered_json to_json(const DirInfo& dir) {
    return nlohmann::ordered_json{{"path", dir.path}, {"name", dir.name}};
}

}  // namespace orvik
