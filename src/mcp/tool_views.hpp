#pragma once

// What the agent tools answer about projects, categories and editors: the
// views as JSON values, and the list_projects answer written straight to
// text with the same bytes. The editor and project summary views are each
// declared once (tool_views.cpp) and walked into either form.

#include <nlohmann/json.hpp>
#include <string>

#include "lib/config/records.hpp"

namespace orvik::mcp {

nlohmann::json editor_view(const EditorPreset& editor);
nlohmann::json project_summary(const AppConfig& config, const Project& project);
// The summary with the description.
nlohmann::json project_detail(const AppConfig& config, const Project& project);
nlohmann::json category_detail(const AppConfig& config, const ProjectCategory& category);

// {"projects": [summary, ...]} as text, indented or compact: the same bytes
// as dumping the tree of summaries, without building it.
std::string list_projects_answer(const AppConfig& config, bool indented);

}  // namespace orvik::mcp
