/*
 * Turns the JSON arguments of a tool call into plain values, and refuses those of the wrong type
 * or size. The readers go through member(), so "not an object" and "no such key" look the same to
 * them. The checks stop at the first problem and return it as a Status. Type checks and size
 * checks complement each other: a size check passes over a value of the wrong type. The project
 * and category lookups settle aliases here, then hand plain optionals to the functions of the same
 * names in the enclosing namespace.
 */
#include "mcp/tool_arguments.hpp"

#include <string_view>

#include "lib/base/text.hpp"
#include "lib/config/catalogue.hpp"

namespace orvik::mcp {

using nlohmann::json;

// The pointer aims into `arguments`, so it is good only while that value lives unchanged. A member
// holding JSON null still gives a pointer; nullptr means that the key is absent.
const json* member(const json& arguments, const char* key) {
    if (!arguments.is_object()) return nullptr;
    auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

bool has_member(const json& arguments, const char* key) {
    return member(arguments, key) != nullptr;
}

bool is_null_member(const json& arguments, const char* key) {
    const json* value = member(arguments, key);
    return value && value->is_null();
}

std::optional<std::string> non_blank_string(const json& arguments, const char* key) {
    const json* value = member(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    // get_ref avoids a copy but throws on a value that is not a string, so the type test has to
    // come first.
    std::string text = trimmed(value->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> string_of_first_present(const json& arguments, const char* preferred,
                                                   const char* alias) {
    const json* value = member(arguments, preferred);
    // The alias is tried only when the preferred key is absent: {"projectId": 5, "id": "a"} gives
    // nothing, not "a". Unlike non_blank_string, this returns the text untrimmed and possibly
    // empty.
    if (!value) value = member(arguments, alias);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

namespace {

// "a number", "an array", …: how a value that should have been another is named.
std::string a_value_of_type(const json& value) {
    const std::string type = value.type_name();
    // Picks "an" for array and object, "a" for the other type names; the empty test guards
    // type[0].
    const bool vowel =
        !type.empty() && std::string_view("aeiou").find(type[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + type;
}

Status invalid_argument(const std::string& key, const std::string& problem) {
    return fail("Invalid argument " + key + ": " + problem);
}

// `shown_as` is apart from `key` so that a nested member is reported by its whole path: key "name"
// may be shown as "commands[2].name".
Status string_or_null_member(const json& object, const std::string& key,
                             const std::string& shown_as) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_string() || found->is_null()) return ok_status();
    return invalid_argument(shown_as, "expected a string or null, not " + a_value_of_type(*found));
}

}  // namespace

Status string_or_null(const json& arguments, const char* key) {
    if (!arguments.is_object()) return ok_status();
    return string_or_null_member(arguments, key, key);
}

// Positions count from zero: [{"command": "a"}, {"command": 7}] fails with "Invalid argument
// commands[1].command: expected a string or null, not a number". An element without a command
// passes here.
Status well_formed_commands(const json& arguments) {
    const json* commands = member(arguments, "commands");
    if (!commands || commands->is_null()) return ok_status();
    if (!commands->is_array()) {
        return invalid_argument("commands",
                                "expected an array of commands, not " + a_value_of_type(*commands));
    }
    for (std::size_t at = 0; at < commands->size(); ++at) {
        const json& element = (*commands)[at];
        const std::string shown = "commands[" + std::to_string(at) + "]";
        if (!element.is_object()) {
            return invalid_argument(
                shown, "expected an object with a command, not " + a_value_of_type(element));
        }
        for (const char* key : {"name", "command"}) {
            if (auto checked = string_or_null_member(element, key, shown + "." + key); !checked) {
                return checked;
            }
        }
    }
    return ok_status();
}

Status text_within_limits(const std::string& text, const char* key, limits::TextKind kind) {
    if (auto problem = limits::text_problem(text, kind)) return invalid_argument(key, *problem);
    return ok_status();
}

Status within_limits(const json& arguments, const char* key, limits::TextKind kind) {
    const json* value = member(arguments, key);
    // A value of another type passes; string_or_null is the check that refuses it. The text is
    // measured as sent, with any surrounding blanks.
    if (!value || !value->is_string()) return ok_status();
    return text_within_limits(value->get_ref<const std::string&>(), key, kind);
}

Status commands_within_limits(const json& arguments) {
    const json* commands = member(arguments, "commands");
    if (!commands || !commands->is_array()) return ok_status();
    std::size_t kept = 0;
    for (std::size_t at = 0; at < commands->size(); ++at) {
        const json& element = (*commands)[at];
        const std::string shown = "commands[" + std::to_string(at) + "]";
        // Read the same way as in parse_presets, so the limits apply to the trimmed text that goes
        // into the drafts. The name is checked before a blank command is passed over, so an
        // overlong name is refused even there.
        const auto name = non_blank_string(element, "name");
        const auto command = non_blank_string(element, "command");
        if (name) {
            if (auto problem = limits::text_problem(*name, limits::TextKind::Name)) {
                return invalid_argument(shown + ".name", *problem);
            }
        }
        if (!command) continue;  // passed over, as without this check
        if (auto problem = limits::text_problem(*command, limits::TextKind::Command)) {
            return invalid_argument(shown + ".command", *problem);
        }
        // Counts only elements with a usable command. The increment comes first, so exactly
        // kPresetsPerProject commands pass and the next one fails.
        if (++kept > limits::kPresetsPerProject) {
            return invalid_argument("commands", "more than " +
                                                    std::to_string(limits::kPresetsPerProject) +
                                                    " launch commands for one project");
        }
    }
    return ok_status();
}

std::optional<std::size_t> find_project_index(const RecordList<Project>& projects,
                                              const json& arguments) {
    return orvik::find_project_index(projects,
                                     string_of_first_present(arguments, "projectId", "id"),
                                     string_of_first_present(arguments, "projectName", "name"));
}

std::optional<std::size_t> find_category_index(const std::vector<ProjectCategory>& categories,
                                               const json& arguments, const char* name_alias) {
    // The name's alias is the caller's choice because "name" differs between tools:
    // delete_category takes it as the category's current name, update_category as the new one.
    return orvik::find_category_index(
        categories, string_of_first_present(arguments, "categoryId", "id"),
        string_of_first_present(arguments, "categoryName", name_alias));
}

Result<std::optional<std::string>> resolve_optional_category_id(
    const std::vector<ProjectCategory>& categories, const json& arguments) {
    using Found = std::optional<std::string>;
    // An explicit null in either member clears the category, whatever the other says.
    if (is_null_member(arguments, "categoryId") || is_null_member(arguments, "categoryName")) {
        // A success holding no id, which callers must tell apart from a failure.
        return Found{};
    }
    const auto id = non_blank_string(arguments, "categoryId");
    // The name counts only when the id is absent, blank or not a string: {"categoryId": " ",
    // "categoryName": "Work"} looks up "Work". The short aliases are not read, since "id" and
    // "name" can mean the project in the same call.
    const auto name = id ? std::nullopt : non_blank_string(arguments, "categoryName");
    if (!id && !name) return Found{};
    auto found = existing_category_id(categories, id, name);
    if (!found) return found.failure();
    return Found{std::move(found).value()};
}

std::vector<LaunchPreset> parse_presets(const json* commands) {
    std::vector<PresetDraft> drafts;
    if (commands && commands->is_array()) {
        drafts.reserve(commands->size());
        for (const auto& element : *commands) {
            // An element that is not an object has no members, so it becomes a draft with neither
            // name nor command; build_presets decides what becomes of it. A null pointer or a
            // value that is not an array leaves the drafts empty.
            drafts.push_back(
                {non_blank_string(element, "name"), non_blank_string(element, "command")});
        }
    }
    return build_presets(drafts);
}

}  // namespace orvik::mcp
