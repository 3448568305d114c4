/*
 * Words a JSON value for a type error by its stored type; booleans, numbers and strings also show
 * their content, with strings escaped first.
 */
#include "json_text.hpp"

#include <cstdio>

namespace orvik {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up, as in UTF-8 text, do not turn negative and fall under the
    // control character test below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string describe_unexpected(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned:
            // Read as unsigned because a value such as 18446744073709551615 does not fit
            // std::int64_t.
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_float: {
            std::string text = value.dump();
            // Keeps a float distinguishable from an integer. The n in the search set matches null,
            // which dump writes for NaN and infinity, so that text gets no ".0".
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case json::value_t::string:
            return "string " + quoted(value.get<std::string>());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        // Binary values end up here, as does the discarded marker of a failed parse.
        default:
            return "bytes";
    }
}

}  // namespace orvik
