#include "lib/config/limits.hpp"

namespace orvik::limits {

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Every byte but a continuation byte (10xxxxxx) starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::optional<std::string> text_problem(std::string_view text, TextKind kind) {
    if (text.find('\0') != std::string_view::npos) return "holds a NUL character";
    switch (kind) {
        case TextKind::Name:
            if (character_count(text) > kNameCharacters) {
                return "is longer than " + std::to_string(kNameCharacters) + " characters";
            }
            break;
        case TextKind::Description:
            if (character_count(text) > kDescriptionCharacters) {
                return "is longer than " + std::to_string(kDescriptionCharacters) + " characters";
            }
            break;
        case TextKind::Path:
            if (text.size() > kPathBytes) {
                return "is longer than " + std::to_string(kPathBytes) + " bytes";
            }
            break;
        case TextKind::Command:
            if (text.size() > kCommandBytes) {
                return "is longer than " + std::to_string(kCommandBytes) + " bytes";
            }
            break;
    }
    return std::nullopt;
}

}  // namespace orvik::limits
