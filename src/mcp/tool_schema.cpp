/*
 * Builds the JSON Schema of a tool's input from rows of Argument, which it copies into a new tree
 * on each call without keeping any state. Properties come out sorted by key whatever the order of
 * the rows, while the alternatives keep the caller's order.
 */
#include "mcp/tool_schema.hpp"

#include <initializer_list>
#include <utility>

namespace orvik::mcp {

using nlohmann::json;

json nullable_string() { return json::array({"string", "null"}); }

namespace {

// The elements of a "commands" argument: launch commands.
json command_items() {
    return {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", json::array({"command"})},
        {"properties",
         {{"name", {{"type", "string"}, {"description", "Command name, for example Start."}}},
          {"command",
           {{"type", "string"}, {"description", "Executable command, for example ./start.sh."}}}}},
    };
}

}  // namespace

json schema(std::initializer_list<Argument> arguments, json required,
            std::initializer_list<const char*> any_of) {
    json properties = json::object();
    for (const auto& argument : arguments) {
        json property = {{"type", argument.type}, {"description", argument.description}};
        // Elements are described only for the plain type "array"; a list of types does not equal
        // that string.
        if (argument.type == "array") property["items"] = command_items();
        properties[argument.name] = std::move(property);
    }
    json out = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    // JSON null means that no list was given; an empty array would still be written.
    if (!required.is_null()) out["required"] = std::move(required);
    if (any_of.size() > 0) {
        json alternatives = json::array();
        for (const char* name : any_of) alternatives.push_back({{"required", json::array({name})}});
        out["anyOf"] = std::move(alternatives);
    }
    return out;
}

}  // namespace orvik::mcp
