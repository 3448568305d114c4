#pragma once

// The agent tools, each declared once in tools.cpp with its name, its
// description, its input schema and the function that runs it: tools/list
// and the dispatcher both come from those declarations. A tool reads its
// arguments (tool_arguments.hpp), applies the catalogue's operations
// (lib/config/catalogue.hpp) to the configuration, and answers with the views
// of tool_views.hpp. Changing tools hold the writer lock from their read to
// their write.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.hpp"
#include "mcp/app_handle.hpp"
#include "mcp/tool_views.hpp"

namespace orvik::mcp {

// The tool entries offered by "tools/list" ({name, description, inputSchema}),
// built afresh each time from the tools' declarations.
nlohmann::json tools();

// Runs one tool: a success envelope (made with tool_result) or a message.
// A tool that changes the catalogue waits for the writer lock until
// `deadline` (kWriterLockWait from now when none is given) and fails as
// catalogueBusy after it, having changed nothing.
Result<nlohmann::json> call_tool(
    const AppHandle& app, const std::string& name, const nlohmann::json& arguments,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Whether the tool of that name changes the catalogue.
bool changes_the_catalogue(std::string_view name);
// The names of the tools that change the catalogue.
const std::vector<std::string>& changing_tool_names();

// The JSON-RPC answer to a list_projects call with id `id_text`, written
// straight to text in pieces (see list_projects_pieces): the same bytes as
// writing the answer's tree, without building it, which dominates for large
// catalogues. Fails exactly as call_tool would.
Result<AnswerPieces> list_projects_answer(const AppHandle& app, std::string id_text);

}  // namespace orvik::mcp
