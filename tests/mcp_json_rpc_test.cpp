/*
 * Pins down the JSON-RPC answers of the MCP server, its tool catalogue and the byte-exact
 * shortcuts that build some answers as text. Requests go through one helper into handle_json_rpc,
 * and that answer is the reference: the prepared text and the joined pieces must equal its dump()
 * byte for byte. Tests that need projects first write a config file into the fixture's temporary
 * home, then ask. The catalogue tests need no config and read tools() and kInstructions directly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/tools.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each TEST_F, so a config file written through home_
// in one test belongs to that test's own object.
class McpJsonRpc : public ::testing::Test {
protected:
    // The ordinary path: the prepared-text tests compare against its dump(), so both sides must
    // see the same config file at the time of the call.
    json call(const json& request) { return handle_json_rpc(request, default_app_handle()); }
    testing::TempConfigHome home_;
};

// The client's revision when this server speaks it, else the newest it speaks.
TEST_F(McpJsonRpc, InitializeAnswersTheRevisionTheClientAsksForWhenSpoken) {
    // Besides unknown revisions, one newer and one older than those spoken, the table holds an
    // empty string, a number and a null. These also settle on 2025-06-18 rather than an error, so
    // a badly typed protocolVersion does not stop the handshake.
    const std::vector<std::pair<json, const char*>> cases = {
        {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"}, {"2024-11-05", "2024-11-05"},
        {"2025-11-25", "2025-06-18"}, {"2024-10-07", "2025-06-18"}, {"", "2025-06-18"},
        {20250618, "2025-06-18"},     {nullptr, "2025-06-18"},
    };
    for (const auto& [asked, agreed] : cases) {
        SCOPED_TRACE(asked.dump());
        const json answer = call({{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "initialize"},
                                  {"params", {{"protocolVersion", asked}}}});
        EXPECT_EQ(answer["id"], 1);
        EXPECT_EQ(answer["jsonrpc"], "2.0");
        const json& result = answer["result"];
        EXPECT_EQ(result["protocolVersion"], agreed);
        EXPECT_EQ(result["capabilities"], (json{{"tools", {{"listChanged", false}}}}));
        EXPECT_EQ(result["serverInfo"], (json{{"name", "ORVIK MCP"}, {"version", "1.0.0"}}));
        // size() counts bytes, not characters, so any edit to the instructions that changes their
        // length has to change this number too.
        EXPECT_EQ(result["instructions"].get<std::string>().size(), 820u);
        // Position 1 is right behind the opening brace. nlohmann::json keeps object keys sorted,
        // so the compact dump starts with id, then jsonrpc, then result.
        EXPECT_EQ(answer.dump().find("\"id\":1,\"jsonrpc\":\"2.0\",\"result\""), 1u);
    }
    // No params at all: the newest.
    EXPECT_EQ(
        call(
            {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "initialize"}})["result"]["protocolVersion"],
        "2025-06-18");
}

// Answers are compared as json values, so member order in the expected objects does not matter.
// Most requests leave out "jsonrpc" and are still answered with "2.0", so the handler must not
// insist on it.
TEST_F(McpJsonRpc, MethodsAndParamsEdgeCases) {
    struct Case {
        const char* name;
        json request;
        json expected;
    };
    // Empty objects are spelled json::object() because a bare {} would become null. Absent params
    // and null params differ: the first gives "Missing params", the second "params must be an
    // object". An unknown tool is no protocol error: it comes back as a result holding tool_error,
    // while a name or arguments of the wrong type gives -32602. The last case relies on the home
    // having no projects yet.
    const std::vector<Case> cases = {
        {"ping",
         {{"id", 7}, {"jsonrpc", "2.0"}, {"method", "ping"}},
         {{"id", 7}, {"jsonrpc", "2.0"}, {"result", json::object()}}},
        {"ping with a string id and params",
         {{"id", "keep-alive"}, {"method", "ping"}, {"params", {{"_meta", json::object()}}}},
         {{"id", "keep-alive"}, {"jsonrpc", "2.0"}, {"result", json::object()}}},
        {"ping is case-sensitive",
         {{"id", 10}, {"method", "Ping"}},
         {{"error", {{"code", -32601}, {"message", "Method not found"}}},
          {"id", 10},
          {"jsonrpc", "2.0"}}},
        {"other protocol methods stay unknown",
         {{"id", 11}, {"method", "resources/list"}},
         {{"error", {{"code", -32601}, {"message", "Method not found"}}},
          {"id", 11},
          {"jsonrpc", "2.0"}}},
        {"no method",
         {{"id", "x"}},
         {{"error", {{"code", -32600}, {"message", "Invalid Request: method is missing"}}},
          {"id", "x"},
          {"jsonrpc", "2.0"}}},
        {"method not a string",
         {{"id", 2}, {"method", 5}},
         {{"error", {{"code", -32600}, {"message", "Invalid Request: method must be a string"}}},
          {"id", 2},
          {"jsonrpc", "2.0"}}},
        {"notification with id",
         {{"id", 3}, {"method", "notifications/initialized"}},
         {{"error", {{"code", -32601}, {"message", "Method not found"}}},
          {"id", 3},
          {"jsonrpc", "2.0"}}},
        {"case matters",
         {{"id", 4}, {"method", "Tools/list"}},
         {{"error", {{"code", -32601}, {"message", "Method not found"}}},
          {"id", 4},
          {"jsonrpc", "2.0"}}},
        {"call without params",
         {{"id", 5}, {"method", "tools/call"}},
         {{"error", {{"code", -32602}, {"message", "Missing params"}}},
          {"id", 5},
          {"jsonrpc", "2.0"}}},
        {"call with null params",
         {{"id", 6}, {"method", "tools/call"}, {"params", nullptr}},
         {{"error", {{"code", -32602}, {"message", "Invalid params: params must be an object"}}},
          {"id", 6},
          {"jsonrpc", "2.0"}}},
        {"unknown tool",
         {{"id", "abc"}, {"method", "tools/call"}, {"params", {{"name", "nope"}}}},
         {{"id", "abc"}, {"jsonrpc", "2.0"}, {"result", tool_error("Unknown tool: nope")}}},
        {"params not an object",
         {{"id", 8}, {"method", "tools/call"}, {"params", json::array({1})}},
         {{"error", {{"code", -32602}, {"message", "Invalid params: params must be an object"}}},
          {"id", 8},
          {"jsonrpc", "2.0"}}},
        {"params of ping not an object",
         {{"id", 12}, {"method", "ping"}, {"params", "x"}},
         {{"error", {{"code", -32602}, {"message", "Invalid params: params must be an object"}}},
          {"id", 12},
          {"jsonrpc", "2.0"}}},
        {"a tool name that is a number",
         {{"id", 13}, {"method", "tools/call"}, {"params", {{"name", 5}}}},
         {{"error", {{"code", -32602}, {"message", "Invalid params: name must be a string"}}},
          {"id", 13},
          {"jsonrpc", "2.0"}}},
        {"arguments that are an array",
         {{"id", 14},
          {"method", "tools/call"},
          {"params", {{"name", "list_projects"}, {"arguments", json::array()}}}},
         {{"error", {{"code", -32602}, {"message", "Invalid params: arguments must be an object"}}},
          {"id", 14},
          {"jsonrpc", "2.0"}}},
        {"no arguments",
         {{"id", 9}, {"method", "tools/call"}, {"params", {{"name", "list_projects"}}}},
         {{"id", 9}, {"jsonrpc", "2.0"}, {"result", tool_result({{"projects", json::array()}})}}},
    };
    // The case name is printed on a mismatch, and EXPECT lets the remaining cases run.
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.request), c.expected) << c.name;
    }
}

TEST_F(McpJsonRpc, ToolAnswerCarriesTheSameDataTwice) {
    const json value = {
        {"b", json::array()}, {"a", {{"z", 1}, {"y", json::object()}}}, {"c", "分类"}};
    const json envelope = tool_result(value);
    EXPECT_EQ(envelope["isError"], false);
    EXPECT_EQ(envelope["structuredContent"], value);
    const std::string text = envelope["content"][0]["text"];
    EXPECT_EQ(
        text,
        "{\n  \"a\": {\n    \"y\": {},\n    \"z\": 1\n  },\n  \"b\": [],\n  \"c\": \"分类\"\n}");
    EXPECT_EQ(json::parse(text), value);
    EXPECT_EQ(envelope["content"][0]["type"], "text");

    const json failure = tool_error("Project not found");
    // The exact dump also proves that a failure has no structuredContent member.
    EXPECT_EQ(failure.dump(),
              R"({"content":[{"text":"Project not found","type":"text"}],"isError":true})");
}

TEST_F(McpJsonRpc, PreparedToolsListTextEqualsTheWrittenAnswer) {
    // The id has to be echoed whatever its JSON type, so the spliced-in text is tried with a
    // number, a string, null, an array and a negative fraction.
    for (const json& id :
         {json(1), json("abc"), json(nullptr), json::array({1, "x"}), json(-2.5)}) {
        const json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", "tools/list"}};
        const auto prepared = prepared_response_text(request, default_app_handle());
        // A fatal assertion, because the next line dereferences the optional.
        ASSERT_TRUE(prepared.has_value());
        EXPECT_EQ(*prepared, call(request).dump()) << id.dump();
    }
    const AppHandle app = default_app_handle();
    // An empty optional means there is no prepared text for this request. A tools/call without
    // params and a method that is not a string must both end there instead of throwing.
    EXPECT_FALSE(prepared_response_text({{"id", 1}, {"method", "tools/call"}}, app).has_value());
    EXPECT_FALSE(prepared_response_text({{"id", 1}, {"method", 5}}, app).has_value());
}

TEST_F(McpJsonRpc, PreparedListProjectsTextEqualsTheWrittenAnswer) {
    // Awkward text, a missing category, editors by own id and by default.
    ASSERT_TRUE(config_directory().ok());
    testing::write_file(home_.config_file(), R"({
      "projects": [
        {"id": "p1", "title": "Tab\there \"q\" \u0001 分类", "path": "/a b", "categoryId": "category-2",
         "presets": [{"id": "s", "name": "Start", "command": "./start.sh\nline two"}]},
        {"id": "p2", "title": "B", "path": "/b", "categoryId": "gone", "editorId": "e2"},
        {"id": "p3", "title": "C", "path": "/c"}
      ],
      "editors": [{"id": "e1", "name": "Code", "command": "code", "args": ["{path}", "-n"]},
                  {"id": "e2", "name": "Vim", "command": "vim"}],
      "defaultEditorId": "e1"
    })");
    const json request = {
        {"id", 3}, {"method", "tools/call"}, {"params", {{"name", "list_projects"}}}};
    const auto prepared = prepared_response_text(request, default_app_handle());
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(*prepared, call(request).dump());

    // With no projects and no editors at all, and with a broken file, which
    // the ordinary path reports.
    testing::write_file(home_.config_file(), R"({"projects": []})");
    EXPECT_EQ(*prepared_response_text(request, default_app_handle()), call(request).dump());
    testing::write_file(home_.config_file(), "{");
    // A lone brace is not valid JSON, so no text may be prepared from it.
    EXPECT_FALSE(prepared_response_text(request, default_app_handle()).has_value());
}

TEST_F(McpJsonRpc, AListAnswerInManyPiecesIsTheWrittenAnswer) {
    // Enough projects for many pieces, each with text that needs escaping
    // twice in the answer's "text", so escapes fall across piece ends; the
    // categories and editors many projects share (made once per layout and
    // copied after) awkward as well.
    ASSERT_TRUE(config_directory().ok());
    json projects = json::array();
    for (int i = 0; i < 3000; ++i) {
        json project = {{"id", "p" + std::to_string(i)},
                        {"title", "T \"" + std::to_string(i) + "\" \\ 分类\n\x01"},
                        {"path", "/p/" + std::to_string(i)},
                        {"presets", {{{"id", "s"}, {"name", "Start"}, {"command", "a\tb"}}}}};
        // With the editor rule below, the pattern repeats every 12 projects and covers all six
        // pairings: i = 0 has no category and e2, 1 has c1 and the default e1, 2 has c2 and e1, 3
        // none and e1, 4 c1 and e2, 8 c2 and e2.
        if (i % 3 != 0) project["categoryId"] = i % 3 == 1 ? "c1" : "c2";
        if (i % 4 == 0) project["editorId"] = "e2";
        projects.push_back(project);
    }
    const json categories = {{{"id", "c1"}, {"name", "Web \"前端\"\t"}},
                             {{"id", "c2"}, {"name", "Tools"}}};
    const json editors = {
        {{"id", "e1"}, {"name", "Code"}, {"command", "code"}, {"args", {"{path}", "-n \"x\""}}},
        {{"id", "e2"}, {"name", "Vim\\"}, {"command", "vim"}, {"args", json::array()}}};
    testing::write_file(home_.config_file(), json{{"projects", projects},
                                                  {"categories", categories},
                                                  {"editors", editors},
                                                  {"defaultEditorId", "e1"}}
                                                 .dump());
    const json request = {
        {"id", "x\"y"}, {"method", "tools/call"}, {"params", {{"name", "list_projects"}}}};
    // The id is passed separately as JSON text already quoted and escaped, so it must be the dump
    // of the request's own id, here x"y.
    auto pieces = prepared_response_pieces(request, R"("x\"y")", default_app_handle());
    ASSERT_TRUE(pieces.has_value());
    std::string whole;
    std::string piece;
    int count = 0;
    // Each call has to replace the content of piece, not append to it: the whole string is added
    // to the total every time, so leftovers would appear twice.
    while ((*pieces)(piece)) {
        whole += piece;
        ++count;
    }
    // Guards the test itself: an answer delivered in one or two pieces would hardly exercise the
    // joins.
    EXPECT_GT(count, 2);
    EXPECT_FALSE((*pieces)(piece)) << "a finished answer stays finished";
    EXPECT_EQ(whole, call(request).dump());
    // Other requests have no pieces.
    EXPECT_FALSE(
        prepared_response_pieces({{"id", 1}, {"method", "tools/list"}}, "1", default_app_handle())
            .has_value());
}

// The order of the tools is part of the check, and the later assertions pick tools by their index
// in this list, so inserting one in the middle shifts those numbers.
TEST(McpCatalogue, FifteenToolsWithStrictSchemas) {
    const json list = tools();
    ASSERT_EQ(list.size(), 15u);
    const std::vector<std::string> names = {
        "list_projects",   "get_project",     "list_categories", "list_editors",
        "create_category", "update_category", "delete_category", "move_project_to_category",
        "create_project",  "update_project",  "delete_project",  "list_runs",
        "start_run",       "read_run_output", "stop_run"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const json& tool = list[i];
        EXPECT_EQ(tool["name"], names[i]);
        // Exactly name, description and inputSchema; a further member on a tool fails here.
        EXPECT_EQ(tool.size(), 3u);
        EXPECT_TRUE(tool["description"].is_string());
        const json& schema = tool["inputSchema"];
        EXPECT_EQ(schema["type"], "object");
        EXPECT_EQ(schema["additionalProperties"], false);
        EXPECT_TRUE(schema["properties"].is_object());
        for (const auto& [argument, property] : schema["properties"].items()) {
            EXPECT_TRUE(property.contains("type")) << argument;
            EXPECT_TRUE(property["description"].is_string()) << argument;
        }
    }
    // list_projects, list_categories and list_editors take no arguments, yet properties must still
    // be an empty object and not be left out.
    for (const int none : {0, 2, 3}) {
        EXPECT_EQ(list[none]["inputSchema"]["properties"], json::object());
        EXPECT_FALSE(list[none]["inputSchema"].contains("required"));
    }
    EXPECT_FALSE(list[1]["inputSchema"].contains("anyOf"));
    EXPECT_EQ(list[4]["inputSchema"]["required"], json::array({"name"}));
    EXPECT_EQ(list[8]["inputSchema"]["required"], json::array({"path"}));
    // Any one of the four selectors satisfies the schema. JSON arrays compare in order, so the
    // sequence of the branches is fixed as well.
    EXPECT_EQ(
        list[5]["inputSchema"]["anyOf"],
        json::parse(
            R"([{"required":["categoryId"]},{"required":["id"]},{"required":["categoryName"]},{"required":["currentName"]}])"));
    EXPECT_EQ(
        list[10]["inputSchema"]["anyOf"],
        json::parse(
            R"([{"required":["projectId"]},{"required":["id"]},{"required":["projectName"]},{"required":["name"]}])"));

    // Moving or updating a project accepts an explicit null here, whereas create_project at index
    // 8 takes only a string for categoryId.
    const json nullable = json::array({"string", "null"});
    EXPECT_EQ(list[7]["inputSchema"]["properties"]["categoryId"]["type"], nullable);
    EXPECT_EQ(list[9]["inputSchema"]["properties"]["editorName"]["type"], nullable);
    EXPECT_EQ(list[8]["inputSchema"]["properties"]["categoryId"]["type"], "string");

    const json& items = list[8]["inputSchema"]["properties"]["commands"]["items"];
    EXPECT_EQ(items["required"], json::array({"command"}));
    EXPECT_EQ(items["additionalProperties"], false);
    EXPECT_EQ(items["properties"]["name"]["description"], "Command name, for example Start.");
    // Creating and updating a project must describe a command identically, so a change to one
    // schema has to reach the other.
    EXPECT_EQ(items, list[9]["inputSchema"]["properties"]["commands"]["items"]);
    EXPECT_EQ(list[6]["description"],
              "Delete an Orvik project category by categoryId/id or categoryName/name. Projects in "
              "that category become uncategorized.");
}

TEST(McpCatalogue, TheInstructionsNameEveryToolAndNoOther) {
    std::set<std::string> declared;
    for (const json& tool : tools()) declared.insert(tool["name"].get<std::string>());
    // Tool names are the words with an underscore in them.
    std::set<std::string> named;
    // A named copy, because the regex iterators point into this string and must not outlive it.
    const std::string text = kInstructions;
    // Matches lowercase letters joined by at least one underscore, so list_projects counts but
    // categoryId does not. A tool name with a digit or without an underscore would not be found
    // whole and would fail the comparison.
    const std::regex word("[a-z]+(_[a-z]+)+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        named.insert(it->str());
    }
    // Set equality works both ways: a tool the instructions leave out and a name they mention
    // without a tool both fail, while repeated mentions count once.
    EXPECT_EQ(named, declared);
}

}  // namespace
}  // namespace orvik::mcp
