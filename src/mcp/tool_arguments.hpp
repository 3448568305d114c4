#pragma once

// Reading the agent tools' arguments: anything that is not an object has no
// members, blank text counts as absent, and the few aliases agents use
// ("id" for "projectId", "name" for "projectName", ...) are resolved here
// before the catalogue's operations see plain values.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/config/limits.hpp"
#include "lib/config/records.hpp"

namespace orvik::mcp {

const nlohmann::json* member(const nlohmann::json& arguments, const char* key);
bool has_member(const nlohmann::json& arguments, const char* key);
bool is_null_member(const nlohmann::json& arguments, const char* key);
// The trimmed text of a member that is a string with something in it.
std::optional<std::string> non_blank_string(const nlohmann::json& arguments, const char* key);
// The first member present of `preferred` and `alias`, counted only when
// it is a string: a present but non-string preferred member hides the alias.
std::optional<std::string> string_of_first_present(const nlohmann::json& arguments,
                                                   const char* preferred, const char* alias);

// --- arguments of the wrong type or size are refused, naming the argument,
// before anything is changed: "Invalid argument {name}: {what is wrong}".

// A failure when the member is present as anything but a string or null.
Status string_or_null(const nlohmann::json& arguments, const char* key);
// A failure when "commands" is present as anything but an array (or null)
// of objects whose "name" and "command" are strings (or null).
Status well_formed_commands(const nlohmann::json& arguments);
// A failure when the member is a string that breaks the limits of its kind
// (see lib/config/limits.hpp).
Status within_limits(const nlohmann::json& arguments, const char* key, limits::TextKind kind);
// A failure when a stored text breaks the limits of its kind; `key` names it.
Status text_within_limits(const std::string& text, const char* key, limits::TextKind kind);
// A failure when "commands" would make presets that break the limits: too
// many, or a name or a command too long or holding a NUL.
Status commands_within_limits(const nlohmann::json& arguments);

// The project named by projectId (or id) and projectName (or name).
std::optional<std::size_t> find_project_index(const RecordList<Project>& projects,
                                              const nlohmann::json& arguments);
// The category named by categoryId (or id) and categoryName (or `name_alias`).
std::optional<std::size_t> find_category_index(const std::vector<ProjectCategory>& categories,
                                               const nlohmann::json& arguments,
                                               const char* name_alias);
// A category id, none (std::nullopt inside), or a failure message. An
// explicit null in categoryId or categoryName clears the category.
Result<std::optional<std::string>> resolve_optional_category_id(
    const std::vector<ProjectCategory>& categories, const nlohmann::json& arguments);
// The "commands" member as launch presets; never empty: without usable
// commands, one "Start" preset running ./start.sh.
std::vector<LaunchPreset> parse_presets(const nlohmann::json* commands);

}  // namespace orvik::mcp
