#pragma once

// Which of a set of dropped or chosen paths are folders, with a display name
// for each.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvik {

struct DirInfo {
    std::string path;  // exactly as given
    std::string name;
    bool operator==(const DirInfo&) const = default;
};

// Keeps the paths that are directories (symbolic links followed), in the
// given order and with repeats; anything else is dropped silently.
std::vector<DirInfo> filter_dirs(const std::vector<std::string>& paths);

// The last component of `path`, trailing slashes and "." ignored; the whole
// path when it has none ("/", ".", a path ending in "..").
std::string dir_display_name(const std::string& path);

// {"path", "name"}
nlohmann::ordered_json to_json(const DirInfo& dir);

}  // namespace orvik
