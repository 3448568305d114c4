/*
 * Checks how JSON text or an already parsed JSON value becomes a configuration: which defaults
 * fill in for missing keys, and the exact error text when the input is refused. Text goes through
 * read_app_config, whose errors end with a line and column; parsed values go through
 * read_app_config_value or read_terminal_config_value, whose errors carry no position. Results are
 * checked with ok() before their value or error is used, and ASSERT leaves the test there when
 * that check fails.
 */
#include <gtest/gtest.h>

#include "lib/config/defaults.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/records.hpp"

namespace orvik {
namespace {

using nlohmann::json;

TEST(ConfigReader, EmptyObjectTakesEveryDefault) {
    auto config = read_app_config(std::string_view("{}"));
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_TRUE(config->projects.empty());
    EXPECT_EQ(config->categories, default_categories());
    EXPECT_EQ(config->categories[0].name, "分类 1");
    EXPECT_TRUE(config->editors.empty());
    EXPECT_FALSE(config->default_editor_id.has_value());
    EXPECT_EQ(config->terminals, default_terminals());
    // Unlike the default document, a read document without the key has none.
    EXPECT_FALSE(config->default_terminal_id.has_value());
    EXPECT_EQ(config->terminal, (TerminalConfig{"system", ""}));
    EXPECT_EQ(config->appearance, default_appearance());
}

TEST(ConfigReader, DefaultDocumentNamesTheSystemTerminal) {
    const AppConfig config = default_app_config();
    // The default id has to name an entry of the terminal list: "system" here is the id of the
    // single preset compared below.
    EXPECT_EQ(config.default_terminal_id, "system");
    EXPECT_EQ(config.terminals.size(), 1u);
    EXPECT_EQ(config.terminals[0], (TerminalPreset{"system", "系统默认终端", "system", ""}));
    EXPECT_EQ(config.categories.size(), 2u);
    EXPECT_EQ(default_color_mode(), "light");
    EXPECT_EQ(default_interface_language(), "zh-CN");
}

TEST(ConfigReader, AcceptsKeysInAnyOrderAndSkipsUnknownOnes) {
    // Unknown keys are skipped at both the root and the project level, even when repeated with
    // another type: "version" is first 3 and then "again", "unknown" first an object and then 5. A
    // repeated known key is an error instead, as the rejection cases show.
    const char* text = R"({
      "version": 3,
      "appearance": {"colorMode": "dark", "extra": [1, {"deep": null}]},
      "projects": [{
        "path": "/home/u/code/demo", "unknown": {"a": [1, 2, {"b": "c"}]},
        "title": "Demo", "id": "p1", "icon": null, "unknown": 5,
        "presets": [{"command": "./start.sh", "name": "Start", "id": "s1", "note": "x"}],
        "defaultPresetId": "s1", "categoryId": "category-1"
      }],
      "version": "again",
      "categories": [],
      "terminals": [],
      "terminal": {}
    })";
    auto config = read_app_config(std::string_view(text));
    ASSERT_TRUE(config.ok()) << config.error();
    ASSERT_EQ(config->projects.size(), 1u);
    const Project& p = config->projects[0];
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.title, "Demo");
    EXPECT_EQ(p.path, "/home/u/code/demo");
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.url, "");
    // An explicit null for an optional field reads the same as leaving the key out, while null for
    // a required string is refused.
    EXPECT_FALSE(p.icon.has_value());
    EXPECT_EQ(p.category_id, "category-1");
    ASSERT_EQ(p.presets.size(), 1u);
    EXPECT_EQ(p.presets[0], (LaunchPreset{"s1", "Start", "./start.sh"}));
    EXPECT_EQ(p.default_preset_id, "s1");
    // Empty lists stay empty; only a missing key brings the defaults.
    EXPECT_TRUE(config->categories.empty());
    EXPECT_TRUE(config->terminals.empty());
    // A terminal object present without keys has an empty kind.
    EXPECT_EQ(config->terminal, (TerminalConfig{"", ""}));
    // Defaults apply per member here: only colorMode was given, so "dark" replaces "light" and the
    // other three members keep their default values.
    EXPECT_EQ(config->appearance, (AppearanceConfig{"blue", "geist", "dark", "zh-CN"}));
}

TEST(ConfigReader, ProjectWithoutOptionalFieldsTakesEmptyValues) {
    // The project has just its three required keys and the editor lacks only its argument list, so
    // the absent optional members must come back empty without an error.
    auto config = read_app_config(std::string_view(
        R"({"projects":[{"id":"a","title":"A","path":"/a"}],"editors":[{"id":"e","name":"Code","command":"code"}]})"));
    ASSERT_TRUE(config.ok()) << config.error();
    const Project& p = config->projects[0];
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.url, "");
    EXPECT_TRUE(p.presets.empty());
    EXPECT_FALSE(p.default_preset_id.has_value());
    EXPECT_TRUE(config->editors[0].args.empty());
}

// One refused input; the name is only printed with a failed check, to tell which row of the table
// broke.
struct Rejection {
    const char* name;
    const char* text;
    const char* message;
};

TEST(ConfigReader, RejectsWithTheFirstProblemAndItsPlace) {
    // Columns count from 1 and depend on the kind of problem. A wrong scalar is reported one past
    // its end: in {"projects": null} the null fills columns 14 to 17, so the error says 18. A
    // wrong list or map is reported at its opening bracket, a missing field one past the record's
    // closing brace, and a duplicate key at the colon after its second use. Input that ends early
    // gives the last column read, or 0 for empty text. Changing the spacing of a text therefore
    // changes its expected column.
    const std::vector<Rejection> cases = {

        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"blank", "  \n ", "EOF while parsing a value at line 2 column 1"},
        {"cut_in_object", "{", "EOF while parsing an object at line 1 column 1"},
        {"cut_after_key", R"({"projects":)", "EOF while parsing a value at line 1 column 12"},
        {"cut_in_list", R"({"projects": [)", "EOF while parsing a list at line 1 column 14"},
        {"cut_in_string", R"({"projects": [{"id": "a)",
         "EOF while parsing a string at line 1 column 23"},
        {"missing_title", R"({"projects": [{"id": "p", "path": "/x"}]})",
         "missing field `title` at line 1 column 40"},
        {"missing_preset_command",
         R"({"projects":[{"id":"p","title":"T","path":"/","presets":[{"id":"s","name":"S"}]}]})",
         "missing field `command` at line 1 column 79"},
        {"missing_editor_name", R"({"editors":[{"id":"e","command":"code"}]})",
         "missing field `name` at line 1 column 40"},
        {"duplicate_root_key", R"({"categories": [], "categories": []})",
         "duplicate field `categories` at line 1 column 32"},
        {"duplicate_nested_key", R"({"terminal": {"kind": "a", "kind": "b"}})",
         "duplicate field `kind` at line 1 column 34"},
        {"null_for_string", R"({"categories": [{"id": null, "name": "a"}]})",
         "invalid type: null, expected a string at line 1 column 28"},
        {"number_for_string", R"({"editors": [{"id": 1, "name": "x", "command": "y"}]})",
         "invalid type: integer `1`, expected a string at line 1 column 22"},
        {"null_for_list", R"({"projects": null})",
         "invalid type: null, expected a sequence at line 1 column 18"},
        {"map_for_string", R"({"appearance": {"language": {}}})",
         "invalid type: map, expected a string at line 1 column 29"},
        {"string_for_record_on_line_two", "{\n  \"terminal\": \"x\" }",
         "invalid type: string \"x\", expected struct TerminalConfig at line 2 column 18"},
        {"bool_for_optional", R"({"defaultEditorId": true})",
         "invalid type: boolean `true`, expected a string at line 1 column 25"},
        {"float_for_string", R"({"appearance": {"themeColor": 1.5}})",
         "invalid type: floating point `1.5`, expected a string at line 1 column 34"},
        {"list_at_root", "[]",
         "invalid type: sequence, expected struct AppConfig at line 1 column 1"},
        {"trailing_text", "{} x", "trailing characters at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto config = read_app_config(std::string_view(c.text));
        ASSERT_FALSE(config.ok()) << c.name;
        EXPECT_EQ(config.error(), c.message) << c.name;
    }
}

TEST(ConfigReader, ParsedArgumentErrorsCarryNoPosition) {
    // A brace list made up of pairs that start with a string becomes a JSON object, so the inner
    // braces build the record and json::array puts the list around it.
    const json missing_path = {{"projects", json::array({{{"id", "p"}, {"title", "T"}}})}};
    auto config = read_app_config_value(missing_path);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error(), "missing field `path`");

    // The message is the one the text reader gives for a null string, without the "at line"
    // ending, because a parsed value no longer knows where it stood in a text.
    auto null_name = read_app_config_value(
        json{{"categories", json::array({{{"id", "c"}, {"name", nullptr}}})}});
    ASSERT_FALSE(null_name.ok());
    EXPECT_EQ(null_name.error(), "invalid type: null, expected a string");

    // Unknown members are never looked at, whatever they hold.
    auto fine = read_app_config_value(
        json{{"x", json::array({json::object(), 1, nullptr})}, {"projects", json::array()}});
    ASSERT_TRUE(fine.ok()) << fine.error();
    // An empty projects list does not stop the categories from being filled in, since that key is
    // missing on its own account.
    EXPECT_EQ(fine->categories, default_categories());
}

TEST(ConfigReader, TerminalArgument) {
    auto terminal = read_terminal_config_value(json{{"kind", "custom"}, {"command", "kitty"}});
    ASSERT_TRUE(terminal.ok());
    EXPECT_EQ(*terminal, (TerminalConfig{"custom", "kitty"}));
    // A wrong type is refused here just as inside a full document, and the message quotes the
    // offending number.
    auto wrong = read_terminal_config_value(json{{"kind", 3}});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), "invalid type: integer `3`, expected a string");
}

}  // namespace
}  // namespace orvik
