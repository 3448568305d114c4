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

// The project named by projectId (or id) and projectName (or name).
std::optional<std::size_t> find_project_index(const std::vector<Project>& projects,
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
