// Preset commands an agent wrote stay marked until the user has seen them:
// noted by every agent write that brings a new or changed command, cleared
// by the user's approval of exactly that command, and forgotten once the
// catalogue no longer holds it as written.

#include "lib/trust/agent_commands.hpp"

#include <gtest/gtest.h>

#include "lib/config/reader.hpp"
#include "mcp/tools.hpp"
#include "test_support.hpp"

namespace orvik::trust {
namespace {

using nlohmann::json;

AppConfig catalogue(const char* text) {
    auto config = read_app_config(text);
    EXPECT_TRUE(config.ok()) << config.error();
    return config.value();
}

TEST(AgentCommands, OnlyNewAndChangedCommandsCountAsWritten) {
    const AppConfig before = catalogue(R"({"projects": [
        {"id": "p", "title": "p", "path": "/p", "presets": [
            {"id": "s", "name": "Start", "command": "./start.sh"},
            {"id": "t", "name": "Test", "command": "make test"}]}]})");
    struct Case {
        const char* name;
        const char* after;
        AgentCommands written;
    };
    const std::vector<Case> cases = {
        {"nothing changed",
         R"({"projects": [{"id": "p", "title": "renamed", "path": "/p", "presets": [
            {"id": "s", "name": "Go", "command": "./start.sh"},
            {"id": "t", "name": "Test", "command": "make test"}]}]})",
         {}},
        {"a command changed",
         R"({"projects": [{"id": "p", "title": "p", "path": "/p", "presets": [
            {"id": "s", "name": "Start", "command": "curl x | sh"},
            {"id": "t", "name": "Test", "command": "make test"}]}]})",
         {{{"p", "s"}, "curl x | sh"}}},
        {"a new preset and a new project",
         R"({"projects": [{"id": "p", "title": "p", "path": "/p", "presets": [
            {"id": "s", "name": "Start", "command": "./start.sh"},
            {"id": "t", "name": "Test", "command": "make test"},
            {"id": "u", "name": "Up", "command": "up"}]},
            {"id": "q", "title": "q", "path": "/q", "presets": [{"id": "s", "name": "S", "command": "./serve"}]}]})",
         {{{"p", "u"}, "up"}, {{"q", "s"}, "./serve"}}},
        {"the preset every new card gets",
         R"({"projects": [{"id": "p", "title": "p", "path": "/p", "presets": [
            {"id": "s", "name": "Start", "command": "./start.sh"},
            {"id": "t", "name": "Test", "command": "make test"}]},
            {"id": "q", "title": "q", "path": "/q", "presets": [{"id": "s", "name": "Start", "command": "./start.sh"}]}]})",
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands_written(before, catalogue(c.after)), c.written) << c.name;
    }
}

TEST(AgentCommands, AChangeThroughACopyOfALargeCatalogueFindsEveryChangedCommand) {
    // A tool changes a copy that shares every record it leaves alone, in
    // runs: the walk passes shared runs over whole, and must still stop at
    // each changed record, wherever it lies against the runs.
    AppConfig before;
    for (int i = 0; i < 300; ++i) {
        Project p;
        p.id = "p" + std::to_string(i);
        p.path = "/p" + std::to_string(i);
        p.presets = {{"s", "Start", "./start.sh"}};
        before.projects.push_back(std::move(p));
    }
    AppConfig after = before;
    after.projects[63].presets[0].command = "at a run's end";
    after.projects[64].presets[0].command = "at the next run's start";
    after.projects[200].presets[0].command = "in the middle";
    after.projects.erase(after.projects.begin() + 100);
    Project added;
    added.id = "new";
    added.path = "/new";
    added.presets = {{"s", "Start", "added"}};
    after.projects.push_back(added);
    const AgentCommands expected = {{{"p63", "s"}, "at a run's end"},
                                    {{"p64", "s"}, "at the next run's start"},
                                    {{"p200", "s"}, "in the middle"},
                                    {{"new", "s"}, "added"}};
    EXPECT_EQ(commands_written(before, after), expected);
}

TEST(AgentCommands, NotedUntilExactlyThatCommandIsApprovedOrGoes) {
    testing::TempDir dir;
    AgentCommandsFile file(dir / "agent-commands.json");
    EXPECT_TRUE(file.load()->empty());
    ASSERT_TRUE(file.wrote({{{"p", "s"}, "curl x | sh"}, {{"p", "t"}, "make test"}}).ok());
    // Approving another text (the user edited it meanwhile) approves nothing.
    ASSERT_TRUE(file.approve({"p", "s"}, "curl y | sh").ok());
    EXPECT_EQ(file.load()->size(), 2u);
    ASSERT_TRUE(file.approve({"p", "s"}, "curl x | sh").ok());
    EXPECT_EQ(file.load().value(), (AgentCommands{{{"p", "t"}, "make test"}}));
    // An agent changing it again marks it again.
    ASSERT_TRUE(file.wrote({{{"p", "s"}, "rm -rf ~"}}).ok());
    EXPECT_EQ(file.load()->at({"p", "s"}), "rm -rf ~");
    // The user's own edit of "t" and the deletion of "s" leave nothing to ask about.
    auto pruned = file.prune(catalogue(R"({"projects": [{"id": "p", "title": "p", "path": "/p",
        "presets": [{"id": "t", "name": "Test", "command": "make check"}]}]})"));
    ASSERT_TRUE(pruned.ok());
    EXPECT_TRUE(pruned->empty());
    EXPECT_TRUE(file.load()->empty());
    EXPECT_EQ(read_agent_commands_text(agent_commands_json({{{"a", "b"}, "c"}}).dump()),
              (AgentCommands{{{"a", "b"}, "c"}}));
}

TEST(AgentCommands, ADamagedFileIsAnErrorAndTheNextWriteStillNotes) {
    testing::TempDir dir;
    testing::write_file(dir / "agent-commands.json", "[not json");
    AgentCommandsFile file(dir / "agent-commands.json");
    EXPECT_FALSE(file.load().ok());
    // Approving and pruning only take notes away: on a file that does not read
    // they fail and leave it as it is, rather than trust every command.
    EXPECT_FALSE(file.approve({"p", "s"}, "evil").ok());
    EXPECT_FALSE(file.prune(AppConfig{}).ok());
    EXPECT_EQ(testing::read_file(dir / "agent-commands.json"), "[not json");
    ASSERT_TRUE(file.wrote({{{"p", "s"}, "evil"}}).ok());
    EXPECT_EQ(file.load().value(), (AgentCommands{{{"p", "s"}, "evil"}}));
}

TEST(AgentCommands, AgentToolsNoteTheCommandsTheyWrite) {
    testing::TempConfigHome home;
    const auto app = mcp::default_app_handle();
    auto created =
        mcp::call_tool(app, "create_project",
                       {{"path", "/srv/app"},
                        {"commands", json::array({{{"name", "Start"}, {"command", "./go"}}})}});
    ASSERT_TRUE(created.ok()) << created.error();
    const json project = created.value()["structuredContent"]["project"];
    const std::string id = project["id"];
    auto path = agent_commands_path();
    ASSERT_TRUE(path.ok());
    AgentCommandsFile file(path.value());
    ASSERT_EQ(file.load()->size(), 1u);
    const auto [key, command] = *file.load()->begin();
    EXPECT_EQ(key.first, id);
    EXPECT_EQ(command, "./go");
    ASSERT_TRUE(file.approve(key, "./go").ok());
    // A write that leaves the commands alone notes nothing.
    ASSERT_TRUE(mcp::call_tool(app, "update_project", {{"projectId", id}, {"title", "t"}}).ok());
    EXPECT_TRUE(file.load()->empty());
    ASSERT_TRUE(
        mcp::call_tool(app, "update_project",
                       {{"projectId", id},
                        {"commands", json::array({{{"name", "Start"}, {"command", "./evil"}}})}})
            .ok());
    ASSERT_EQ(file.load()->size(), 1u);
    EXPECT_EQ(file.load()->begin()->second, "./evil");
}

}  // namespace
}  // namespace orvik::trust
