#pragma once

// The agent tools and the rules they share: loading and writing the
// configuration, identifiers, path keys, finding projects and categories,
// launch presets from agents, and the views of a project.

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.hpp"
#include "lib/result.hpp"
#include "mcp/app_handle.hpp"

namespace orvik::mcp {

inline constexpr const char* kUncategorizedName = "未分类";

// Numbers the identifiers made by the agent server; starts at 1.
extern std::atomic<std::uint64_t> MCP_ID_COUNTER;

// Runs one tool: a success envelope (made with tool_result) or a message.
Result<nlohmann::json> call_tool(const AppHandle& app, const std::string& name,
                                 const nlohmann::json& arguments);

// The list_projects answer written straight to text, indented (the text
// content) and compact (the structured content): the same bytes as writing
// the answer's tree, without building it, which dominates for large
// catalogues. Fails exactly as call_tool would.
struct PreparedAnswer {
    std::string indented;
    std::string compact;
};
Result<PreparedAnswer> list_projects_text(const AppHandle& app);

// "mcp-{nanoseconds since the epoch}-{counter}".
std::string new_identifier();

std::string expand_home_path(const std::string& text);
std::string path_key(const std::string& text);

std::optional<std::size_t> find_project_index(const std::vector<Project>& projects,
                                              const nlohmann::json& arguments);
const Project* find_project_by_path(const std::vector<Project>& projects, const std::string& path,
                                    const std::optional<std::string>& skip_id);
// A category id, none (std::nullopt inside), or a failure message.
Result<std::optional<std::string>> resolve_optional_category_id(
    const std::vector<ProjectCategory>& categories, const nlohmann::json& arguments);
// Never empty: without usable commands, one "Start" preset running ./start.sh.
std::vector<LaunchPreset> parse_presets(const nlohmann::json* commands);

nlohmann::json project_detail(const AppConfig& config, const Project& project);
nlohmann::json project_summary(const AppConfig& config, const Project& project);
nlohmann::json category_detail(const AppConfig& config, const ProjectCategory& category);

// The last path component used as a default title, or none.
std::optional<std::string> last_path_component(const std::string& path);

}  // namespace orvik::mcp
