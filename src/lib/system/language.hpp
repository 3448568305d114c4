#pragma once

// The language the user's session asks programs to speak, as the interface
// names its languages.

#include <string>

namespace orvik {

// "zh-CN" when the locale (LC_ALL, LC_MESSAGES, LANG, the first set and not
// empty) is Chinese, else "en-US".
std::string system_language();

}  // namespace orvik
