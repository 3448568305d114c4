#pragma once

// The font families installed on the system, for the choice of the
// interface font.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/base/result.hpp"

namespace orvik {

struct InstalledFontFamily {
    std::string family;
    std::vector<std::string> aliases;  // sorted, no repeats
    bool operator==(const InstalledFontFamily&) const = default;
};

// Reads every font face fontconfig knows of, anew on each call. Slow (it may
// scan font files): keep it off the window's thread.
Result<std::vector<InstalledFontFamily>> list_installed_font_families();

// Merges faces into families. Each face is its family names as read from the
// font, the English name first; the result is in byte order.
std::vector<InstalledFontFamily> merge_font_families(
    const std::vector<std::vector<std::string>>& faces);

// {"family", "aliases"}
nlohmann::ordered_json to_json(const InstalledFontFamily& family);

}  // namespace orvik
