#pragma once

// Checks on tool arguments that end up outside the configuration: a project
// path and its launch commands become a launch script and process arguments,
// where a NUL character cannot travel.

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"

namespace orvik::mcp {

// The system's EINVAL text when "path", or the "command" of an element of
// "commands", holds a NUL character; otherwise nothing.
inline std::optional<std::string> nul_in_launch_arguments(const nlohmann::json& arguments) {
    if (!arguments.is_object()) return std::nullopt;
    const auto holds_nul = [](const nlohmann::json& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() &&
               has_nul(found->get_ref<const std::string&>());
    };
    bool refused = holds_nul(arguments, "path");
    if (const auto commands = arguments.find("commands");
        !refused && commands != arguments.end() && commands->is_array()) {
        for (const auto& element : *commands) {
            if (element.is_object() && holds_nul(element, "command")) refused = true;
        }
    }
    if (!refused) return std::nullopt;
    return system_error_text(EINVAL);
}

}  // namespace orvik::mcp
