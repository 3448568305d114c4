#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include <string>

namespace orvik {

// How a JSON value is named in a type error: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

// Parses any JSON text. Failures read like the configuration reader's
// ("EOF while parsing an object at line 1 column 1"); nesting deeper than
// 127 levels is refused so that nothing downstream recurses without bound.
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace orvik
