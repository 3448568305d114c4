#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orvik {

// How a JSON value is named in a type error: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace orvik
