// New project folders through the page's verbs: a templates folder named
// from the home ("~/templates") gives the same templates to list and to copy.

#include "lib/system/new_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;

TEST(NewFolder, ATemplateNamedFromTheHomeIsListedAndCopied) {
    testing::TempDir home;
    testing::TempDir parent;
    // HOME points at a temporary directory before any verb runs, so "~/templates" should resolve
    // to the folder built below and not to the real home of whoever runs the test.
    testing::ScopedEnv home_env("HOME", home.path());
    // The nested src directory makes the copy prove that it descends into subfolders, not just the
    // top level.
    std::filesystem::create_directories(home / "templates/starter/src");
    testing::write_file(home / "templates/starter/README.md", "# starter\n");
    testing::write_file(home / "templates/starter/src/main.c", "int main(void) { return 0; }\n");
    CommandTable table = testing::page_commands();

    auto listed = table.invoke("list_templates", {{"folder", "~/templates"}});
    // ASSERT stops the test here on failure, so value() is not read from a result that holds an
    // error.
    ASSERT_TRUE(listed.ok()) << listed.error();
    // The listing gives bare folder names, and only the first level: starter appears, its inner
    // src does not.
    EXPECT_EQ(listed.value(), json::array({"starter"}));

    auto made = table.invoke("create_project_folder", {{"parent", parent.path()},
                                                       {"name", "fresh"},
                                                       {"git", false},
                                                       {"template", "~/templates/starter"}});
    ASSERT_TRUE(made.ok()) << made.error();
    // The reply carries the full path of the new folder, the parent joined with the name.
    EXPECT_EQ(made.value().at("path").get<std::string>(), parent / "fresh");
    EXPECT_EQ(testing::read_file(parent / "fresh/README.md"), "# starter\n");
    EXPECT_EQ(testing::read_file(parent / "fresh/src/main.c"), "int main(void) { return 0; }\n");

    // The parent is read the same way.
    auto in_home = table.invoke("create_project_folder",
                                {{"parent", "~"}, {"name", "in-home"}, {"git", false}});
    ASSERT_TRUE(in_home.ok()) << in_home.error();
    // With "~" as parent and "in-home" as name, the reply must hold the expanded home path, not
    // the literal "~/in-home".
    EXPECT_EQ(in_home.value().at("path").get<std::string>(), home / "in-home");
    EXPECT_TRUE(std::filesystem::is_directory(home / "in-home"));
}

// A template reached through a link is copied like any other, and a template
// that is a repository gives its files without its history.
TEST(NewFolder, ATemplateThroughALinkOrWithItsOwnRepositoryGivesItsFiles) {
    testing::TempDir root;
    std::filesystem::create_directories(root / "real/src");
    std::filesystem::create_directories(root / "real/.git/objects");
    testing::write_file(root / "real/.git/HEAD", "ref: refs/heads/main\n");
    // This name starts with ".git" too, so leaving out the history has to match the whole name and
    // not a prefix.
    testing::write_file(root / "real/.gitignore", "build/\n");
    testing::write_file(root / "real/src/main.c", "int main(void) { return 0; }\n");
    std::filesystem::create_directory(root / "templates");
    // The real folder lies outside templates, so the link is the only entry there to list.
    std::filesystem::create_directory_symlink(root / "real", root / "templates/linked");
    EXPECT_EQ(list_templates(root / "templates"), std::vector<std::string>{"linked"});

    auto made = create_project_folder(root.path(), "fresh", root / "templates/linked");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(testing::read_file(root / "fresh/src/main.c"), "int main(void) { return 0; }\n");
    EXPECT_EQ(testing::read_file(root / "fresh/.gitignore"), "build/\n");
    EXPECT_FALSE(std::filesystem::exists(root / "fresh/.git"));
    // The new folder must be a directory of its own. If the link itself were copied, edits in the
    // project would change the template.
    EXPECT_FALSE(std::filesystem::is_symlink(root / "fresh"));
}

}  // namespace
}  // namespace orvik
