#pragma once

// What the agent tools answer about projects, categories and editors: the
// views as JSON values, and the list_projects answer written straight to
// text with the same bytes. The editor and project summary views are each
// declared once (tool_views.cpp) and walked into either form.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/config/records.hpp"

namespace orvik::mcp {

nlohmann::json editor_view(const EditorPreset& editor);
nlohmann::json project_summary(const AppConfig& config, const Project& project);
// The summary with the description.
nlohmann::json project_detail(const AppConfig& config, const Project& project);
nlohmann::json category_detail(const AppConfig& config, const ProjectCategory& category);

// An answer made a piece at a time: each call replaces `piece` with the next
// part and says whether there was one. The whole answer of a large
// catalogue runs to tens of megabytes; made and sent in pieces, it never
// lies in memory at once.
using AnswerPieces = std::function<bool(std::string& piece)>;

// The JSON-RPC answer to a list_projects call with id `id_text` (as
// written), in pieces: {"id", "jsonrpc", "result": {"content": [{"text":
// the list indented, "type"}], "isError", "structuredContent": the list
// compact}}, the same bytes as dumping the answer's tree. The indented
// text is escaped as the string it is while it is written.
AnswerPieces list_projects_pieces(std::shared_ptr<const AppConfig> config, std::string id_text);
// All of it at once.
std::string whole_answer(const AnswerPieces& pieces);

}  // namespace orvik::mcp
