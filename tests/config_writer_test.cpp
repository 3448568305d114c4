#include <gtest/gtest.h>

#include "lib/config.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

AppConfig golden_record() {
    AppConfig config;
    Project first;
    first.id = "p1";
    first.title = "演示 \"Demo\"";
    first.description = "第一行\n\ttab \\ back";
    first.path = "/home/u/代码/demo";
    first.icon_color = "blue";
    first.category_id = "category-1";
    first.presets = {{"s1", "Start", "./start.sh"}};
    first.default_preset_id = "s1";
    Project second;
    second.id = "p2";
    second.title = "Bare";
    second.path = "/srv/bare";
    second.url = "https://example.org";
    second.icon = "bot";
    second.editor_id = "e1";
    config.projects = {first, second};
    config.categories = {{"category-1", "分类 1"}};
    config.editors = {{"e1", "VS Code", "code", {"{path}"}}, {"e2", "Vim", "vim", {}}};
    config.default_terminal_id = "system";
    config.terminal = {"system", ""};
    config.appearance = {"#3366cc", "geist", "dark", "en-US"};
    return config;
}

TEST(ConfigWriter, MatchesTheWrittenFormExactly) {
    const std::string expected = testing::read_file(std::string(ORVIK_FIXTURES) + "/written.json");
    EXPECT_EQ(write_app_config(golden_record()), expected);
}

TEST(ConfigWriter, WrittenFormReadsBackToTheSameRecord) {
    const AppConfig record = golden_record();
    auto again = read_app_config(std::string_view(write_app_config(record)));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), record);
}

TEST(ConfigWriter, ControlCharactersAreEscapedAndNothingElse) {
    AppConfig config = default_app_config();
    config.categories = {{"c", std::string("a\x01") + "é/"}};
    const std::string text = write_app_config(config);
    EXPECT_NE(text.find(R"("name": "a\u0001é/")"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

TEST(ConfigWriter, StreamedFormEqualsTheOrderedTreeDump) {
    // Every control character, quotes, backslashes, DEL and non-ASCII text.
    std::string awkward;
    for (int c = 1; c < 0x20; ++c) awkward += static_cast<char>(c);
    awkward += "\"\\/\x7f 分类 😀";
    AppConfig config = golden_record();
    config.projects[0].description = awkward;
    config.editors[1].args = {awkward, ""};
    config.terminals = {{"t", awkward, "custom", "kitty"}};
    config.terminal = {"", ""};
    EXPECT_EQ(write_app_config(config), to_json(config).dump(2));
    EXPECT_EQ(write_app_config(AppConfig{}), to_json(AppConfig{}).dump(2));
}

TEST(ConfigWriter, UnknownKeysAreGoneAfterAWrite) {
    auto config = read_app_config(std::string_view(R"({"version": 2, "projects": []})"));
    ASSERT_TRUE(config.ok());
    const std::string text = write_app_config(config.value());
    EXPECT_EQ(text.find("version"), std::string::npos);
    // Every one of the eight keys is written.
    for (const char* key :
         {"\"projects\"", "\"categories\"", "\"editors\"", "\"defaultEditorId\": null",
          "\"terminals\"", "\"defaultTerminalId\": null", "\"terminal\"", "\"appearance\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace orvik
