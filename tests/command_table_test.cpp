/*
 * Drives page commands by name and JSON arguments and checks the answer or the exact error text.
 * The cases run from names that match nothing, through arguments refused before a command does its
 * work, to saves, loads, exports and imports on a temporary configuration home. The home has to be
 * set up before the first command that touches the file, so those tests declare it first. What a
 * command returned is often checked against the bytes on disk, since an answer alone would not
 * show what was stored.
 */
#include "page/command_table.hpp"

#include <gtest/gtest.h>

#include "lib/config/defaults.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;

CommandTable config_table() { return testing::page_commands(); }

TEST(CommandTable, UnknownAndDifferentlyCasedNamesAreNotFound) {
    const CommandTable table = config_table();
    // Lookup is by exact bytes: a capital letter or a trailing space is already another name. The
    // error repeats the name as it was given, so "load_config " shows up with its space still
    // there.
    for (const char* name : {"nope", "Load_config", "LOAD_CONFIG", "load_config ", ""}) {
        auto result = table.invoke(name, json::object());
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(), std::string("Command ") + name + " not found");
    }
}

struct ArgumentCase {
    const char* command;
    json args;
    const char* message;
};

TEST(CommandTable, ArgumentErrorsUseTheBridgeWording) {
    testing::TempConfigHome home;
    const CommandTable table = config_table();
    // Null arguments count as an object without keys, so the first two cases share one message. A
    // key that is present but of the wrong type is described by its value instead, and a misspelt
    // key such as `source` is reported as `sourcePath` missing.
    const std::vector<ArgumentCase> cases = {
        {"save_config", json::object(),
         "invalid args `config` for command `save_config`: command save_config missing required "
         "key config"},
        {"save_config", nullptr,
         "invalid args `config` for command `save_config`: command save_config missing required "
         "key config"},
        {"save_config",
         {{"config", "text"}},
         "invalid args `config` for command `save_config`: invalid type: string \"text\", expected "
         "struct AppConfig"},
        {"export_config",
         {{"targetPath", 5}},
         "invalid args `targetPath` for command `export_config`: invalid type: integer `5`, "
         "expected a string"},
        {"import_config",
         {{"source", "/x"}},
         "invalid args `sourcePath` for command `import_config`: command import_config missing "
         "required key sourcePath"},
    };
    for (const auto& c : cases) {
        auto result = table.invoke(c.command, c.args);
        ASSERT_FALSE(result.ok()) << c.command << " " << c.args.dump();
        EXPECT_EQ(result.error(), c.message);
    }
}

TEST(CommandTable, SaveWithAProjectLackingPathIsRefusedAndTheFileUntouched) {
    testing::TempConfigHome home;
    const CommandTable table = config_table();
    // Puts a valid document on disk first; without it the comparison at the end would have no
    // earlier content to protect.
    ASSERT_TRUE(table.invoke("save_config", {{"config", json::object()}}).ok());
    const std::string before = testing::read_file(home.config_file());

    const json config = {{"projects", json::array({{{"id", "p"}, {"title", "T"}}})}};
    auto result = table.invoke("save_config", {{"config", config}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "invalid args `config` for command `save_config`: missing field `path`");
    EXPECT_EQ(testing::read_file(home.config_file()), before);
}

TEST(CommandTable, SaveWithoutProjectsStoresAnEmptyListAndLoadReturnsIt) {
    testing::TempConfigHome home;
    const CommandTable table = config_table();
    // Leaves out `projects` altogether. The load below must still find a list there, and a
    // terminal object the page never sent.
    auto saved = table.invoke("save_config", {{"config", {{"categories", json::array()}}}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved->is_null());

    auto loaded = table.invoke("load_config", json::object());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value()["projects"], json::array());
    EXPECT_EQ(loaded.value()["categories"], json::array());
    EXPECT_EQ(loaded.value()["terminal"], (json{{"kind", "system"}, {"command", ""}}));
}

TEST(CommandTable, LoadOnAFreshHomeReturnsTheDefaultDocument) {
    testing::TempConfigHome home;
    // A default-constructed json is null, so this also shows that load_config needs no arguments
    // object.
    auto loaded = config_table().invoke("load_config", json());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), json(to_json(default_app_config())));
    EXPECT_EQ(loaded.value()["defaultTerminalId"], "system");
}

TEST(CommandTable, ExportThenImportRoundTrips) {
    testing::TempConfigHome home;
    testing::TempDir out;
    const CommandTable table = config_table();
    const json config = {
        {"projects", json::array({{{"id", "p"}, {"title", "演示"}, {"path", "/p"}}})}};
    ASSERT_TRUE(table.invoke("save_config", {{"config", config}}).ok());
    ASSERT_TRUE(table.invoke("export_config", {{"targetPath", out / "b.json"}}).ok());
    // Empties the stored list between export and import, so the title found below can only have
    // come from the exported file.
    ASSERT_TRUE(table.invoke("save_config", {{"config", json::object()}}).ok());

    auto imported = table.invoke("import_config", {{"sourcePath", out / "b.json"}});
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(imported.value()["projects"][0]["title"], "演示");
    // Import also writes the configuration, and byte for byte as it was exported.
    EXPECT_EQ(testing::read_file(home.config_file()), testing::read_file(out / "b.json"));
}

}  // namespace
}  // namespace orvik
