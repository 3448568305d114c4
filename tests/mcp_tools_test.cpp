/*
 * Sends tool calls through call_tool against a temporary configuration file and checks three
 * things together: the answer, the text left on disk, and the change events sent. The fixture's
 * ok() and failure() carry most of this, and failure() also proves that a refused call changed
 * nothing. Steps inside a test build on each other, because successful calls really write the
 * file, so their order matters. The McpSharedRules tests at the end call the helper functions
 * directly, where some inputs are treated more leniently than through a tool call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/location.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"
#include "mcp/tool_arguments.hpp"
#include "mcp/tools.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;

// Each project covers one case: p1 has no editor of its own and carries fields no tool shows, p2
// names its own editor, and p3 points at a category that does not exist. There is no "categories"
// member, so the two default categories apply, and the second editor leaves out "args".
constexpr const char* kFixture = R"({
  "projects": [
    {"id": "p1", "title": "Old", "path": "/Users/u/code/demo", "categoryId": "category-1",
     "presets": [{"id": "s1", "name": "Start", "command": "./start.sh"}], "defaultPresetId": "s1",
     "url": "https://keep.example", "icon": "bot", "iconColor": "blue"},
    {"id": "p2", "title": "Other", "path": "/srv/other", "categoryId": "category-1", "editorId": "e2"},
    {"id": "p3", "title": "Third", "path": "/srv/third", "categoryId": "gone"}
  ],
  "editors": [
    {"id": "e1", "name": "VS Code", "command": "code", "args": ["{path}"]},
    {"id": "e2", "name": "Vim", "command": "vim"}
  ],
  "defaultEditorId": "e1"
})";

class McpTools : public ::testing::Test {
protected:
    // HOME is /Users/u so that "~/code/demo" expands to the path p1 already has. The duplicate
    // path tests depend on this match.
    McpTools() : home_env_("HOME", std::string("/Users/u")) {
        app_ = default_app_handle([this](const std::string& event, const json& payload) {
            // Events are kept as name, colon and payload, so one comparison checks both parts.
            events_.push_back(event + ":" + payload.dump());
        });
    }

    // The directory must be available before the file is written into it. Tests that call this
    // start from an existing file; the others start with none.
    void write_fixture(const std::string& text = kFixture) {
        ASSERT_TRUE(config_directory().ok());
        testing::write_file(home_.config_file(), text);
    }

    // The structured answer of a successful call.
    json ok(const std::string& tool, const json& arguments = json::object()) {
        // Uses EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failed call the test therefore goes on with a null answer.
        auto outcome = call_tool(app_, tool, arguments);
        EXPECT_TRUE(outcome.ok()) << tool << " " << arguments.dump() << ": "
                                  << (outcome.ok() ? "" : outcome.error());
        if (!outcome.ok()) return nullptr;
        EXPECT_EQ(outcome.value()["isError"], false);
        return outcome.value()["structuredContent"];
    }

    // The message of a failed call; the file must be left as it was.
    std::string failure(const std::string& tool, const json& arguments) {
        // The text and the number of events are taken before the call and compared after it, so
        // each use of this helper also checks that nothing was written or announced.
        const std::string before = file_text();
        const std::size_t events_before = events_.size();
        auto outcome = call_tool(app_, tool, arguments);
        EXPECT_FALSE(outcome.ok()) << tool << " " << arguments.dump();
        EXPECT_EQ(file_text(), before);
        EXPECT_EQ(events_.size(), events_before);
        return outcome.ok() ? "" : outcome.error();
    }

    // A missing file reads as empty text, so failure() works before anything has been stored.
    std::string file_text() const {
        return testing::exists(home_.config_file()) ? testing::read_file(home_.config_file()) : "";
    }

    // Parses what is on disk now, not a copy held by app_, so it shows what a call really saved.
    AppConfig stored() const { return read_app_config(std::string_view(file_text())).value(); }

    testing::TempConfigHome home_;
    testing::ScopedEnv home_env_;
    AppHandle app_;
    std::vector<std::string> events_;
};

TEST_F(McpTools, MissingFileReadsDefaultsAndTheFirstChangeWritesThemWithIt) {
    EXPECT_EQ(ok("list_projects"), (json{{"projects", json::array()}}));
    EXPECT_EQ(ok("list_editors"), (json{{"editors", json::array()}}));
    EXPECT_EQ(ok("list_categories")["categories"].size(), 2u);
    // The three reads above answered with defaults but must not create the file.
    EXPECT_FALSE(testing::exists(home_.config_file()));
    EXPECT_TRUE(events_.empty());

    const json created = ok("create_project", {{"path", "~/code/demo"}});
    const json& project = created["project"];
    EXPECT_EQ(project["path"], "/Users/u/code/demo");
    // No name was given, so the last part of the path, "demo", becomes the title.
    EXPECT_EQ(project["name"], "demo");
    EXPECT_EQ(project["description"], "");
    EXPECT_EQ(project["category"], (json{{"id", nullptr}, {"name", "未分类"}}));
    EXPECT_EQ(project["editor"], nullptr);
    EXPECT_EQ(project["commands"], json::parse(R"([{"command":"./start.sh","name":"Start"}])"));
    EXPECT_EQ(created["optionalInfoPrompt"],
              "项目已创建。若希望卡片更完整，您可以补充提供：项目简介、项目分类、默认编辑器、执行命"
              "令列表。");
    EXPECT_EQ(created["optionalFields"],
              json::parse(
                  R"(["description","categoryName/categoryId","editorName/editorId","commands"])"));
    // One event for one write: the reads before it added none.
    EXPECT_EQ(events_, std::vector<std::string>{"orvik-config-updated:null"});

    const AppConfig config = stored();
    EXPECT_EQ(config.categories, default_categories());
    EXPECT_EQ(config.default_terminal_id, "system");
    ASSERT_EQ(config.projects.size(), 1u);
    const Project& p = config.projects[0];
    EXPECT_EQ(p.id, project["id"]);
    // The preset's id is generated, so the test can only require that the default points at it.
    EXPECT_EQ(p.default_preset_id, p.presets.at(0).id);
    EXPECT_FALSE(p.icon.has_value());
    EXPECT_EQ(p.url, "");
    // Reading the file and writing it again gives the same text, so what the tool stored is
    // already in the writer's own form.
    EXPECT_EQ(file_text(), write_app_config(config));
}

TEST_F(McpTools, BrokenFileIsReportedByEveryCallWithoutPrefix) {
    // The text is 14 characters long and ends inside the list, which is where column 14 in the
    // message comes from.
    write_fixture("{\"projects\": [");
    // Even the unknown tool "nope" gets the parse error, because the configuration is loaded
    // before the tool's name is looked at. The broken file must also stay as it is and not be
    // replaced by defaults.
    for (const char* tool : {"list_projects", "create_category", "nope"}) {
        EXPECT_EQ(failure(tool, {{"name", "x"}}), "EOF while parsing a list at line 1 column 14")
            << tool;
    }
}

TEST_F(McpTools, UnknownToolNameAfterASuccessfulLoad) {
    write_fixture();
    // Tool names are matched with case, so one capital letter makes the tool unknown.
    EXPECT_EQ(failure("List_projects", json::object()), "Unknown tool: List_projects");
}

TEST_F(McpTools, ListAndGetShowTheViews) {
    write_fixture();
    const json list = ok("list_projects")["projects"];
    ASSERT_EQ(list.size(), 3u);
    // The list leaves descriptions out; get_project below includes them.
    EXPECT_FALSE(list[0].contains("description"));
    EXPECT_EQ(list[0]["category"], (json{{"id", "category-1"}, {"name", "分类 1"}}));
    // No editor of its own: the default editor; its own editor otherwise.
    EXPECT_EQ(list[0]["editor"],
              json::parse(R"({"args":["{path}"],"command":"code","id":"e1","name":"VS Code"})"));
    EXPECT_EQ(list[1]["editor"]["id"], "e2");
    // This editor has no "args" in the file, and the view shows an empty array instead of dropping
    // the member.
    EXPECT_EQ(list[1]["editor"]["args"], json::array());
    // A category that no longer exists shows as uncategorised.
    EXPECT_EQ(list[2]["category"], (json{{"id", nullptr}, {"name", "未分类"}}));

    const json detail = ok("get_project", {{"projectName", "Other"}});
    EXPECT_EQ(detail["id"], "p2");
    EXPECT_EQ(detail["description"], "");
    EXPECT_FALSE(detail.contains("url"));
    // get_project gives the project's fields at the top level, unlike the create and update tools,
    // which wrap them in "project".
    EXPECT_FALSE(detail.contains("project"));

    EXPECT_EQ(ok("get_project", {{"id", "p3"}})["name"], "Third");
    // A present but non-string projectId hides "id".
    EXPECT_EQ(failure("get_project", {{"projectId", nullptr}, {"id", "p1"}}), "Project not found");
    EXPECT_EQ(failure("get_project", json::object()), "Project not found");
    // Names are compared with case: "old" does not find "Old".
    EXPECT_EQ(failure("get_project", {{"name", "old"}}), "Project not found");
    EXPECT_TRUE(events_.empty());
}

TEST_F(McpTools, CreateProjectRules) {
    write_fixture();
    EXPECT_EQ(failure("create_project", {{"path", "   "}}),
              "Project path is required. Ask the user for the local project path.");
    // For this tool a path that is not a string is treated like a missing one, so the answer asks
    // for the path and does not complain about its type.
    EXPECT_EQ(failure("create_project", {{"path", 5}}),
              "Project path is required. Ask the user for the local project path.");
    // Paths are compared by key, without trailing slashes and with the home directory expanded.
    // This path and the " ~/code/demo " below therefore both meet p1.
    EXPECT_EQ(failure("create_project", {{"path", "/Users/u/code/demo/"}}),
              "An Orvik project with this path already exists: Old");
    EXPECT_EQ(failure("create_project", {{"path", " ~/code/demo "}}),
              "An Orvik project with this path already exists: Old");
    // A relative path means nothing to a launcher, and "-rf" would read as an option.
    for (const std::string relative : {"relative/dir", "-rf", "-", "./x", "~user/x"}) {
        // "~user/x" belongs in this list because only "~" and "~/" are expanded. It stays as
        // written and so does not begin with a slash.
        EXPECT_EQ(failure("create_project", {{"path", relative}}),
                  "Project path must be absolute (start with / or ~/): " + relative);
        EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"path", relative}}),
                  "Project path must be absolute (start with / or ~/): " + relative);
    }

    // Case counts in path keys.
    const json cased =
        ok("create_project",
           {{"path", "/Users/u/Code/demo"},
            {"categoryName", "nothing like it"},
            {"editorId", "missing"},
            {"description", "  text  "},
            {"commands", json::array({{{"command", " "}}, {{"command", "npm run dev"}}})}});
    EXPECT_EQ(cased["project"]["name"], "demo");
    // Creating is lenient: an unknown category name or editor id is dropped and the project is
    // still made. update_project refuses the same input.
    EXPECT_EQ(cased["project"]["category"]["id"], nullptr);
    EXPECT_EQ(cased["project"]["editor"]["id"],
              "e1");  // falls back to the default editor in the view
    // The editor shown above comes from the default at the time of viewing. It is not stored, so a
    // later change of the default editor would show here too.
    EXPECT_FALSE(stored().projects.back().editor_id.has_value());
    EXPECT_EQ(cased["project"]["description"], "text");
    // The blank command is dropped, and the other is called "Command" because it was second in the
    // list given. Only an unnamed command in first place is called "Start".
    EXPECT_EQ(cased["project"]["commands"],
              json::parse(R"([{"command":"npm run dev","name":"Command"}])"));

    const json titled =
        ok("create_project",
           {{"path", "/"}, {"name", " Root "}, {"categoryName", "分类 2"}, {"editorName", "Vim"}});
    EXPECT_EQ(titled["project"]["name"], "Root");
    EXPECT_EQ(titled["project"]["category"]["id"], "category-2");
    EXPECT_EQ(titled["project"]["editor"]["id"], "e2");

    struct TitleCase {
        const char* path;
        const char* title;
    };
    // The title is the last part of the path, trimmed. A final "." is passed over, so "/srv/c/."
    // gives c, but ".." names nothing. In "/srv/x/  /" the last part is blank, and the title falls
    // back to the default text, not to x.
    for (const auto& c : std::vector<TitleCase>{{"/srv/a", "a"},
                                                {"/srv/b/", "b"},
                                                {"/srv/c/.", "c"},
                                                {"/srv/d/..", "Untitled Project"},
                                                {"/srv/ e /", "e"},
                                                {"/srv/x/  /", "Untitled Project"}}) {
        EXPECT_EQ(ok("create_project", {{"path", c.path}})["project"]["name"], c.title) << c.path;
    }
    // The key of "/" keeps its slash, so the root directory counts as a path like the others and
    // is found as a duplicate.
    EXPECT_EQ(failure("create_project", {{"path", "/"}}),
              "An Orvik project with this path already exists: Root");
}

TEST_F(McpTools, UpdateProjectRules) {
    write_fixture();
    // "name" alone identifies and never renames.
    EXPECT_EQ(ok("update_project", {{"name", "Old"}})["project"]["name"], "Old");
    // With an id, "name" renames the first project matching either.
    EXPECT_EQ(ok("update_project", {{"id", "p1"}, {"name", "New"}})["project"]["name"], "New");
    // "title" renames even when the project was found by its name, and it is trimmed before it is
    // stored.
    EXPECT_EQ(
        ok("update_project", {{"projectName", "New"}, {"title", " Newer "}})["project"]["name"],
        "Newer");

    // The trailing slash does not hide the clash with p2, since both paths have the key
    // /srv/other.
    EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"path", "/srv/other/"}}),
              "Another Orvik project already uses this path: Other");
    // A project does not clash with itself, so another spelling of its own path is taken. The
    // stored text keeps the slash; only the key used for comparing drops it.
    EXPECT_EQ(ok("update_project", {{"id", "p1"}, {"path", "~/code/demo/"}})["project"]["path"],
              "/Users/u/code/demo/");

    // Unlike on creation, an unknown category or editor stops the whole update. The value in the
    // message is trimmed, as " x " below shows.
    EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"categoryName", "Nope"}}),
              "Category name not found: Nope");
    EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"categoryId", " x "}}),
              "Category id not found: x");
    EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"editorId", "x"}}),
              "Editor id not found: x");
    EXPECT_EQ(failure("update_project", {{"id", "p1"}, {"editorName", "Emacs"}}),
              "Editor name not found: Emacs");
    EXPECT_EQ(failure("update_project", {{"id", "zzz"}}), "Project not found");

    // The null wins over the other member.
    json answer =
        ok("update_project", {{"id", "p1"}, {"categoryId", "x"}, {"categoryName", nullptr}});
    EXPECT_EQ(answer["project"]["category"]["id"], nullptr);
    answer = ok("update_project", {{"id", "p2"}, {"editorName", "VS Code"}, {"editorId", nullptr}});
    // The null editorId clears the editor although "VS Code" exists. In the view p2 would then
    // show the default editor, so the stored record is checked.
    EXPECT_FALSE(stored().projects[1].editor_id.has_value());
    answer = ok("update_project", {{"id", "p2"}, {"editorName", "Vim"}, {"description", nullptr}});
    EXPECT_EQ(stored().projects[1].editor_id, "e2");
    EXPECT_EQ(answer["project"]["description"], "");

    // An empty command list resets to the default preset and its id.
    answer = ok("update_project", {{"id", "p1"}, {"commands", json::array()}});
    EXPECT_EQ(answer["project"]["commands"],
              json::parse(R"([{"command":"./start.sh","name":"Start"}])"));
    const Project p1 = stored().projects[0];
    EXPECT_EQ(p1.default_preset_id, p1.presets.at(0).id);
    // The replacement preset gets a new id, so a default still pointing at "s1" would name a
    // preset that is gone.
    EXPECT_NE(p1.presets.at(0).id, "s1");
    // Fields no tool shows are kept.
    EXPECT_EQ(p1.url, "https://keep.example");
    EXPECT_EQ(p1.icon, "bot");
}

// An argument of the wrong type is refused, naming it, and nothing changes:
// it is never read as "not given" (which would clear a category, say).
TEST_F(McpTools, WrongTypedArgumentsAreRefusedNamingThemAndChangeNothing) {
    write_fixture();
    struct Case {
        const char* tool;
        json arguments;
        const char* message;
    };
    // The message gives the argument, the expected type and the type found. For a nested value it
    // gives the place as well, such as commands[0].command, so an agent can correct that one
    // value.
    const std::vector<Case> cases = {
        {"update_project",
         {{"id", "p1"}, {"categoryId", 5}},
         "Invalid argument categoryId: expected a string or null, not a number"},
        {"update_project",
         {{"id", "p1"}, {"categoryName", true}},
         "Invalid argument categoryName: expected a string or null, not a boolean"},
        {"update_project",
         {{"id", "p1"}, {"editorId", {{"id", "e2"}}}},
         "Invalid argument editorId: expected a string or null, not an object"},
        {"update_project",
         {{"id", "p1"}, {"editorName", json::array({"Vim"})}},
         "Invalid argument editorName: expected a string or null, not an array"},
        {"update_project",
         {{"id", "p1"}, {"title", 7}},
         "Invalid argument title: expected a string or null, not a number"},
        {"update_project",
         {{"id", "p1"}, {"description", 7}},
         "Invalid argument description: expected a string or null, not a number"},
        {"update_project",
         {{"id", "p1"}, {"path", json::array()}},
         "Invalid argument path: expected a string or null, not an array"},
        {"update_project",
         {{"id", "p1"}, {"commands", "npm start"}},
         "Invalid argument commands: expected an array of commands, not a string"},
        {"update_project",
         {{"id", "p1"}, {"commands", json::array({"npm start"})}},
         "Invalid argument commands[0]: expected an object with a command, not a string"},
        {"update_project",
         {{"id", "p1"}, {"commands", json::array({{{"name", "Go"}, {"command", 1}}})}},
         "Invalid argument commands[0].command: expected a string or null, not a number"},
        {"move_project_to_category",
         {{"id", "p1"}, {"categoryId", json::array({1})}},
         "Invalid argument categoryId: expected a string or null, not an array"},
        {"move_project_to_category",
         {{"id", "p1"}, {"categoryName", 2}},
         "Invalid argument categoryName: expected a string or null, not a number"},
        {"create_project",
         {{"path", "/srv/new"}, {"editorId", {{"a", 1}}}},
         "Invalid argument editorId: expected a string or null, not an object"},
        {"create_project",
         {{"path", "/srv/new"}, {"title", json::array({"x"})}},
         "Invalid argument title: expected a string or null, not an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
        // failure() compares the file and the event count around each call, which is how the
        // "nothing changes" part is tested.
        EXPECT_EQ(failure(c.tool, c.arguments), c.message);
    }
    EXPECT_EQ(stored().projects[0].category_id, "category-1");
}

// Every stored text is held to its limit, and no text may hold a NUL; the
// refusal names the argument, and nothing changes.
TEST_F(McpTools, TextsBeyondTheirLimitsAndNulsAreRefused) {
    write_fixture();
    // Built from a count and a character, because a string made from a plain literal would end
    // before the NUL. Joining std::string values keeps it.
    const std::string nul(1, '\0');
    const std::string name_500(500, 'n');
    // The character takes three bytes in UTF-8, so this text has 500 characters but 1500 bytes. It
    // is accepted further down, which shows that names are measured in characters.
    const std::string chinese_500 = [] {
        std::string text;
        for (int i = 0; i < 500; ++i) text += "名";
        return text;
    }();
    // 201 commands, one more than a project may have. The last is removed later to test the limit
    // itself.
    const json too_many = [] {
        json commands = json::array();
        for (int i = 0; i < 201; ++i)
            commands.push_back({{"command", "echo " + std::to_string(i)}});
        return commands;
    }();
    struct Case {
        const char* tool;
        json arguments;
        const char* message;
    };
    // Names and descriptions are limited in characters, paths and commands in bytes. Each length
    // here is just one over: "/srv/" has 5 bytes, and with 4092 more the path has 4097 against a
    // limit of 4096.
    const std::vector<Case> refused = {
        {"update_project",
         {{"id", "p1"}, {"title", name_500 + "n"}},
         "Invalid argument title: is longer than 500 characters"},
        {"update_project",
         {{"id", "p1"}, {"title", chinese_500 + "名"}},
         "Invalid argument title: is longer than 500 characters"},
        {"update_project",
         {{"id", "p1"}, {"name", name_500 + "n"}},
         "Invalid argument name: is longer than 500 characters"},
        {"update_project",
         {{"id", "p1"}, {"title", "a" + nul + "b"}},
         "Invalid argument title: holds a NUL character"},
        {"update_project",
         {{"id", "p1"}, {"description", std::string(10'001, 'd')}},
         "Invalid argument description: is longer than 10000 characters"},
        {"update_project",
         {{"id", "p1"}, {"description", "x" + nul}},
         "Invalid argument description: holds a NUL character"},
        {"update_project",
         {{"id", "p1"}, {"path", "/srv/" + std::string(4092, 'p')}},
         "Invalid argument path: is longer than 4096 bytes"},
        // A NUL in what reaches a script or a program has always had the
        // system's text.
        {"update_project",
         {{"id", "p1"}, {"path", "/srv/a" + nul + "b"}},
         "Invalid argument (os error 22)"},
        {"update_project",
         {{"id", "p1"}, {"commands", json::array({{{"command", std::string(65'537, 'c')}}})}},
         "Invalid argument commands[0].command: is longer than 65536 bytes"},
        {"update_project",
         {{"id", "p1"}, {"commands", json::array({{{"command", "make" + nul + "; rm -rf ~"}}})}},
         "Invalid argument (os error 22)"},
        {"update_project",
         {{"id", "p1"}, {"commands", json::array({{{"name", "a" + nul}, {"command", "make"}}})}},
         "Invalid argument commands[0].name: holds a NUL character"},
        {"update_project",
         {{"id", "p1"},
          {"commands", json::array({{{"name", name_500 + "n"}, {"command", "make"}}})}},
         "Invalid argument commands[0].name: is longer than 500 characters"},
        {"update_project",
         {{"id", "p1"}, {"commands", too_many}},
         "Invalid argument commands: more than 200 launch commands for one project"},
        {"create_project",
         {{"path", "/srv/new"}, {"title", name_500 + "n"}},
         "Invalid argument title: is longer than 500 characters"},
        {"create_project",
         {{"path", "/srv/new"}, {"description", nul}},
         "Invalid argument description: holds a NUL character"},
        {"create_category",
         {{"name", name_500 + "n"}},
         "Invalid argument name: is longer than 500 characters"},
        {"create_category", {{"name", "a" + nul}}, "Invalid argument name: holds a NUL character"},
        {"update_category",
         {{"categoryId", "category-1"}, {"newName", name_500 + "n"}},
         "Invalid argument newName: is longer than 500 characters"},
    };
    for (const auto& c : refused) {
        // The arguments are cut to 80 characters because the longest of them hold a command of
        // more than 65,000.
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump().substr(0, 80));
        EXPECT_EQ(failure(c.tool, c.arguments), c.message);
    }
    // At the limits themselves: taken.
    EXPECT_EQ(ok("update_project", {{"id", "p1"}, {"title", chinese_500}})["project"]["name"],
              chinese_500);
    EXPECT_EQ(ok("create_category", {{"name", name_500}})["category"]["name"], name_500);
    json two_hundred = too_many;
    // Index 200 is the last of the 201 entries, so exactly 200 remain.
    two_hundred.erase(200);
    EXPECT_EQ(ok("update_project", {{"id", "p1"}, {"commands", two_hundred}})["project"]["commands"]
                  .size(),
              200u);
}

// Another process that holds the catalogue's writer lock until it is told
// to let go (or is killed).
class ForeignLockHolder {
public:
    // The child takes the lock, reports it with one byte, and then waits on the second pipe. The
    // constructor waits for that byte, so held() already tells whether the lock is taken.
    explicit ForeignLockHolder(const std::string& lock_path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The lock file is created if it is missing, so the lock can be held before any write
            // has made the file.
            const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            const char held = ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            // Its own copy of the writing end would keep the read below
            // from ever seeing the end.
            ::close(release_[1]);
            char ignored;
            // The read gives 0 once the parent closes its end or dies, so the child does not
            // outlive the test. Only an interruption by a signal makes it read again. Leaving the
            // process closes its descriptor and with it gives up the lock.
            while (::read(release_[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ForeignLockHolder() { release(); }
    bool held() const { return held_; }
    // Closing the writing end wakes the child, and waiting for its exit means the lock is free
    // when this returns.
    void release() {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
        ::close(release_[0]);
        // Makes a second call do nothing, so the destructor is harmless after an explicit release.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A write gives up on a writer lock that never comes, with the busy error
// and nothing written, then or later; readers are answered meanwhile from
// the held copy.
TEST_F(McpTools, AWriteGivesUpOnALockThatNeverComesAndReadersDoNotWait) {
    write_fixture();
    // The path must be the very lock file that writes use, next to the configuration file. With
    // another name the write would go straight through.
    ForeignLockHolder holder(home_.config_dir() + "/.orvik.json.lock");
    ASSERT_TRUE(holder.held());
    const std::string before = file_text();

    // A short deadline keeps the test quick.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    auto written = call_tool(app_, "create_category", {{"name", "Late"}}, deadline);
    ASSERT_FALSE(written.ok());
    // The text is fixed: it speaks of 5 seconds although this call was given 300 milliseconds.
    EXPECT_EQ(written.error(),
              "项目目录正忙：另一个 Orvik 程序写入已超过 5 秒，本次未做任何更改，请重试");
    EXPECT_EQ(written.failure().code, "catalogueBusy");
    // The write must wait its full time and not give up at the first failed try.
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);

    // The lock is still held here, so these answers show that reading does not need it.
    for (const char* reader : {"list_projects", "list_categories", "list_editors"}) {
        EXPECT_TRUE(call_tool(app_, reader, json::object()).ok()) << reader;
    }
    EXPECT_EQ(ok("get_project", {{"id", "p1"}})["name"], "Old");

    holder.release();
    // Checked after the release, to catch a refused write that was only waiting and would go
    // through once the lock came free.
    EXPECT_EQ(file_text(), before);
    // The next write goes through, and nothing of the refused one comes with it.
    ok("create_category", {{"name", "Now"}});
    EXPECT_EQ(file_text().find("Late"), std::string::npos);
    // Only the category "Now" was written, so the refused call sent no event.
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(McpTools, MoveAndDeleteProject) {
    write_fixture();
    // Leaving both members out is an error, while null or an empty string clears the category. The
    // difference keeps a forgotten argument from moving a project.
    EXPECT_EQ(failure("move_project_to_category", {{"id", "p1"}}),
              "categoryId or categoryName is required. Use null to clear the category.");
    EXPECT_EQ(ok("move_project_to_category",
                 {{"id", "p1"}, {"categoryName", "分类 2"}})["project"]["category"]["id"],
              "category-2");
    EXPECT_EQ(ok("move_project_to_category",
                 {{"id", "p1"}, {"categoryId", ""}})["project"]["category"]["id"],
              nullptr);
    EXPECT_FALSE(stored().projects[0].category_id.has_value());

    const json deleted = ok("delete_project", {{"projectName", "Other"}});
    EXPECT_EQ(deleted,
              json::parse(R"({"deletedProject":{"id":"p2","name":"Other","path":"/srv/other"}})"));
    const AppConfig config = stored();
    ASSERT_EQ(config.projects.size(), 2u);
    // The remaining projects keep their order after the one between them is removed.
    EXPECT_EQ(config.projects[0].id, "p1");
    EXPECT_EQ(config.projects[1].id, "p3");
    // Two moves and one deletion were written. The refused move at the top sent nothing.
    EXPECT_EQ(events_.size(), 3u);
}

TEST_F(McpTools, CategoryTools) {
    write_fixture();
    const json categories = ok("list_categories")["categories"];
    // Only p1 and p2 count for category-1. p3 names a category that does not exist, so it is
    // counted nowhere.
    EXPECT_EQ(categories, json::parse(R"([{"id":"category-1","name":"分类 1","projectCount":2},
                                          {"id":"category-2","name":"分类 2","projectCount":0}])"));

    EXPECT_EQ(failure("create_category", {{"name", "  "}}), "Category name is required");
    const json work = ok("create_category", {{"name", "  Work  "}})["category"];
    EXPECT_EQ(work["name"], "Work");
    EXPECT_EQ(work["projectCount"], 0);
    EXPECT_EQ(work["id"].get<std::string>().rfind("mcp-", 0), 0u);
    // The stored name is the trimmed "Work", and a second one is refused. The next line shows that
    // case matters: "work" is another name.
    EXPECT_EQ(failure("create_category", {{"name", "Work"}}),
              "An Orvik category with this name already exists: Work");
    ok("create_category", {{"name", "work"}});

    // Either identifier may match; the first category in list order wins.
    EXPECT_EQ(
        ok("update_category",
           {{"id", "category-1"}, {"currentName", "分类 2"}, {"newName", "X"}})["category"]["id"],
        "category-1");
    // Here the category is found by categoryName, so "name" is free to carry the new name.
    EXPECT_EQ(
        ok("update_category", {{"categoryName", "分类 2"}, {"name", "Y"}})["category"]["name"],
        "Y");
    EXPECT_EQ(failure("update_category", {{"categoryId", "category-1"}}),
              "New category name is required");
    EXPECT_EQ(failure("update_category", {{"categoryId", "category-1"}, {"newName", "Y"}}),
              "Another Orvik category already uses this name: Y");
    // A category may be given the name it already has, since the duplicate check leaves out the
    // category being changed.
    EXPECT_EQ(
        ok("update_category", {{"categoryId", "category-1"}, {"newName", "X"}})["category"]["name"],
        "X");
    // Next to newName, "name" does not identify the category, even though X exists.
    // delete_category below does accept "name" for that.
    EXPECT_EQ(failure("update_category", {{"name", "X"}, {"newName", "Z"}}), "Category not found");

    const json deleted = ok("delete_category", {{"name", "X"}});
    // The count covers p1 and p2, which lose their category but are not deleted.
    EXPECT_EQ(
        deleted,
        json::parse(R"({"deletedCategory":{"id":"category-1","name":"X"},"movedProjectCount":2})"));
    EXPECT_EQ(ok("get_project", {{"id", "p1"}})["category"],
              (json{{"id", nullptr}, {"name", "未分类"}}));
    EXPECT_EQ(failure("delete_category", {{"categoryId", "category-1"}}), "Category not found");

    // stored() is read once, and the loop runs over that copy, so the deletions that rewrite the
    // file do not disturb it.
    for (const auto& c : stored().categories) ok("delete_category", {{"categoryId", c.id}});
    // A list emptied on purpose stays empty. The default categories are used when the member is
    // missing, not when it holds nothing.
    EXPECT_TRUE(stored().categories.empty());
    EXPECT_EQ(failure("delete_category", {{"name", "Y"}}), "Category not found");
    EXPECT_EQ(ok("create_category", {{"name", "Again"}})["category"]["name"], "Again");
}

TEST_F(McpTools, EditorsListMarksTheDefault) {
    write_fixture();
    const json editors = ok("list_editors")["editors"];
    // isDefault comes from comparing each id with defaultEditorId, which is e1 in the fixture.
    EXPECT_EQ(editors, json::parse(R"([
        {"args":["{path}"],"command":"code","id":"e1","isDefault":true,"name":"VS Code"},
        {"args":[],"command":"vim","id":"e2","isDefault":false,"name":"Vim"}])"));
}

TEST_F(McpTools, UnwritableConfigurationReportsTheSystemTextAndSendsNoEvent) {
    write_fixture();
    // The configuration file's place is taken by a directory the write cannot replace.
    const std::string path = home_.config_file();
    const std::string text = file_text();
    // The new path goes through the configuration file as if it were a directory. The system
    // refuses this with error 20 even for root, which a test based on file permissions could not
    // rely on.
    app_.config_path = [path]() -> Result<std::string> { return path + "/inside"; };
    auto outcome = call_tool(app_, "create_category", {{"name", "New"}});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(file_text(), text);
}

TEST(McpSharedRules, HomeExpansionAndPathKeys) {
    {
        // HOME is set inside a block of its own, so this setting has ended before the variable is
        // removed for the checks further down.
        testing::ScopedEnv home("HOME", std::string("/Users/u"));
        struct Case {
            const char* text;
            const char* expanded;
            const char* key;
        };
        // Expansion only replaces a leading "~" or "~/" and leaves the rest as written. The key
        // also trims blanks, including the wide space U+3000, and drops trailing slashes. A single
        // "/" is kept, but "///" is cut down to an empty key.
        const std::vector<Case> cases = {
            {"~", "/Users/u", "/Users/u"},
            {"~/code/demo", "/Users/u/code/demo", "/Users/u/code/demo"},
            {"~bob/code", "~bob/code", "~bob/code"},
            {"", "", ""},
            {"/Users/u/code/demo/", "/Users/u/code/demo/", "/Users/u/code/demo"},
            {"/a/b///", "/a/b///", "/a/b"},
            {"/", "/", "/"},
            {"///", "///", ""},
            {" /x/ \u3000", " /x/ \u3000", "/x"},
            {"/Users/u/Code/demo", "/Users/u/Code/demo", "/Users/u/Code/demo"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(expand_home_path(c.text), c.expanded) << c.text;
            EXPECT_EQ(path_key(c.text), c.key) << c.text;
        }
    }
    testing::ScopedEnv no_home("HOME", std::nullopt);
    // Without HOME there is nothing to put in place of "~", so the text comes back unchanged and
    // not as an error.
    EXPECT_EQ(expand_home_path("~/code"), "~/code");
    EXPECT_EQ(expand_home_path("~"), "~");
}

TEST(McpSharedRules, LaunchPresetsFromAgents) {
    // A null pointer stands for commands that were not given, and yields the one default preset.
    EXPECT_EQ(parse_presets(nullptr).size(), 1u);
    struct Case {
        json commands;
        std::vector<std::pair<std::string, std::string>> expected;  // name, command
    };
    // Entries without a usable command are skipped, and if none remain the default preset is used.
    // In the mixed list "a" comes first and is named "Start"; the 5 is dropped; "b" has a blank
    // name and "c" a numeric one, so both become "Command".
    const std::vector<Case> cases = {
        {json::array(), {{"Start", "./start.sh"}}},
        {"npm start", {{"Start", "./start.sh"}}},
        {json::array({{{"command", " "}}, {{"command", "npm run dev"}}}),
         {{"Command", "npm run dev"}}},
        {json::array({{{"name", "Dev"}, {"command", " npm run dev "}}}), {{"Dev", "npm run dev"}}},
        {json::array({{{"command", "a"}},
                      5,
                      {{"name", " "}, {"command", "b"}},
                      {{"name", 3}, {"command", "c"}}}),
         {{"Start", "a"}, {"Command", "b"}, {"Command", "c"}}},
        {json::array({{{"name", "Only name"}}}), {{"Start", "./start.sh"}}},
    };
    for (const auto& c : cases) {
        const auto presets = parse_presets(&c.commands);
        ASSERT_EQ(presets.size(), c.expected.size()) << c.commands.dump();
        std::set<std::string> ids;
        for (std::size_t i = 0; i < presets.size(); ++i) {
            EXPECT_EQ(presets[i].name, c.expected[i].first) << c.commands.dump();
            EXPECT_EQ(presets[i].command, c.expected[i].second) << c.commands.dump();
            ids.insert(presets[i].id);
        }
        // A set keeps one copy of equal ids, so equal sizes mean that no two presets in the list
        // share an id.
        EXPECT_EQ(ids.size(), presets.size());
    }
}

TEST(McpSharedRules, CategoryResolution) {
    // Two categories are called "Work", so looking up that name also shows that the first in the
    // list wins.
    const std::vector<ProjectCategory> categories = {
        {"c1", "Work"}, {"c2", "Home"}, {"c3", "Work"}};
    struct Case {
        json arguments;
        std::optional<std::string> id;
        const char* error;
    };
    // A null in either member clears the category before anything is looked up, even beside an
    // unknown id. An unknown id is an error although the name beside it would match. The number 5
    // is passed over here in favour of the name, while a tool call refuses it by type.
    const std::vector<Case> cases = {
        {{{"categoryId", "x"}, {"categoryName", nullptr}}, std::nullopt, nullptr},
        {{{"categoryId", nullptr}, {"categoryName", "Work"}}, std::nullopt, nullptr},
        {{{"categoryId", ""}}, std::nullopt, nullptr},
        {{{"categoryId", 5}, {"categoryName", "Home"}}, "c2", nullptr},
        {{{"categoryId", " c2 "}}, "c2", nullptr},
        {{{"categoryName", "Work"}}, "c1", nullptr},
        {{{"categoryId", "x"}, {"categoryName", "Work"}}, std::nullopt, "Category id not found: x"},
        {{{"categoryName", " Play "}}, std::nullopt, "Category name not found: Play"},
        {json::object(), std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_optional_category_id(categories, c.arguments);
        // A null error means that the case must succeed. An empty id is then a valid result, given
        // both for a cleared category and for arguments that name none.
        if (c.error) {
            ASSERT_FALSE(resolved.ok()) << c.arguments.dump();
            EXPECT_EQ(resolved.error(), c.error);
        } else {
            ASSERT_TRUE(resolved.ok()) << c.arguments.dump();
            EXPECT_EQ(resolved.value(), c.id) << c.arguments.dump();
        }
    }
}

TEST(McpSharedRules, IdentifiersAreUniqueAndWellFormed) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(new_identifier());
    EXPECT_EQ(seen.size(), 2000u);
    const std::string id = new_identifier();
    ASSERT_EQ(id.rfind("mcp-", 0), 0u);
    // The search starts at 4 to pass over the prefix, whose own dash is at index 3, and so finds
    // the one between the time and the running number.
    const auto dash = id.find('-', 4);
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(dash - 4, 19u);  // nanoseconds since the epoch, nineteen digits today
    // The counter already holds the next number, so one less is the number just used. This holds
    // only while nothing else makes identifiers between the two lines.
    EXPECT_EQ(std::to_string(next_identifier_number.load() - 1), id.substr(dash + 1));
}

TEST(McpSharedRules, FindingProjects) {
    const RecordList<Project> projects = {
        {"p1", "Alpha", "", "/a", "", {}, {}, {}, {}, {}, {}},
        {"p2", "Beta", "", "/b/", "", {}, {}, {}, {}, {}, {}},
    };
    // The id fits the second project and the name the first. The list is searched once for a
    // project matching either, so index 0 is found.
    EXPECT_EQ(find_project_index(projects, {{"id", "p2"}, {"name", "Alpha"}}), 0u);
    EXPECT_EQ(find_project_index(projects, {{"projectId", "p2"}}), 1u);
    // A projectName that is present but no string still hides "name", so "Beta" is not tried.
    EXPECT_EQ(find_project_index(projects, {{"projectName", 3}, {"name", "Beta"}}), std::nullopt);
    EXPECT_EQ(find_project_index(projects, json::array()), std::nullopt);
    // The caller passes a path key, and the stored "/b/" is reduced to its key before comparing.
    // The result points into the list itself, so it is valid only as long as the list is.
    EXPECT_EQ(find_project_by_path(projects, "/b", std::nullopt), &projects[1]);
    // The last argument leaves out one project by id, which lets an update keep its own path
    // without finding itself.
    EXPECT_EQ(find_project_by_path(projects, "/b", std::string("p2")), nullptr);
}

}  // namespace
}  // namespace orvik::mcp
