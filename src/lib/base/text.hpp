#pragma once

// Text helpers shared by the core: Unicode-aware trimming and the checks
// every text from outside passes before it is used.

#include <string>
#include <string_view>

namespace orvik {

// Removes leading and trailing Unicode white space (the White_Space
// property: ASCII blanks and controls 9–13, NEL, no-break spaces, the
// typographic spaces, line and paragraph separators, ideographic space).
std::string_view trim(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim(text)); }
inline bool is_blank(std::string_view text) { return trim(text).empty(); }

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or
// values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Whether the text holds a NUL character, which no path, program name or
// argument can carry: the system would cut the text short there.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace orvik
