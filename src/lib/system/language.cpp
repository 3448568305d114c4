#include "lib/system/language.hpp"

#include <cstdlib>
#include <string_view>

namespace orvik {

std::string system_language() {
    // The first of these that is set and not empty decides, as for gettext.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return std::string_view(value).substr(0, 2) == "zh" ? "zh-CN" : "en-US";
        }
    }
    return "en-US";
}

}  // namespace orvik
