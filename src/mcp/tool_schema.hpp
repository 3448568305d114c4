#pragma once

// The input schemas of the agent tools, written the one way tools/list shows
// them: an object of described properties, nothing else allowed, with the
// required members and the alternatives of which one must be present.

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace orvik::mcp {

struct Argument {
    const char* name;
    // "string", "array" (of launch commands), or a list of types.
    nlohmann::json type;
    const char* description;
};

// ["string", "null"]
nlohmann::json nullable_string();

// {"type": "object", "properties": …, "additionalProperties": false}, with
// "required" when given and "anyOf" (one alternative a name) when given.
nlohmann::json schema(std::initializer_list<Argument> arguments, nlohmann::json required = nullptr,
                      std::initializer_list<const char*> any_of = {});

}  // namespace orvik::mcp
