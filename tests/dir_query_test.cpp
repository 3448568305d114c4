/*
 * Checks filter_dirs, which keeps those of the given paths that are folders, in the order given
 * and with repeats, and pairs each with a name. The first test calls it directly on a prepared
 * folder tree; the second goes through the command table and checks the JSON answer and the errors
 * for bad arguments.
 */
#include "lib/system/dir_query.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "page/system_commands.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;

TEST(DirQuery, KeepsFoldersInOrderWithRepeatsAndNamesThem) {
    testing::TempDir root;
    ASSERT_EQ(::mkdir((root / "proj").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root / "with space").c_str(), 0755), 0);
    testing::write_file(root / "file.txt", "x");
    ASSERT_EQ(::symlink((root / "proj").c_str(), (root / "link-to-proj").c_str()), 0);
    ASSERT_EQ(::symlink((root / "file.txt").c_str(), (root / "link-to-file").c_str()), 0);
    // symlink does not check its target, so this link is made although gone does not exist.
    ASSERT_EQ(::symlink((root / "gone").c_str(), (root / "dangling").c_str()), 0);

    struct Case {
        std::string path;
        std::optional<std::string> name;  // nullopt: dropped
    };
    // Of these 20 paths 14 are kept, each with its path unchanged. Trailing slashes and "/." are
    // dropped for the name alone, so "proj/./" gives "proj"; where no plain last part is left, as
    // with "/" or "proj/..", the whole path is the name. The last path holds a NUL: cut off there,
    // it would be the existing folder proj and wrongly be kept.
    const std::vector<Case> cases = {
        {root / "file.txt", std::nullopt},
        {root / "proj", "proj"},
        {root / "link-to-proj", "link-to-proj"},
        {root / "link-to-file", std::nullopt},
        {root / "dangling", std::nullopt},
        {root / "missing", std::nullopt},
        {root / "proj/", "proj"},
        {root / "proj//", "proj"},
        {root / "proj/.", "proj"},
        {root / "proj/./", "proj"},
        {root / "with space", "with space"},
        {root / "proj", "proj"},
        {root / "proj/..", root / "proj/.."},
        {"/", "/"},
        {"//", "//"},
        {".", "."},
        {"./", "./"},
        {"..", ".."},
        {"", std::nullopt},
        {root / "proj" + std::string(1, '\0') + "x", std::nullopt},
    };
    std::vector<std::string> paths;
    std::vector<DirInfo> expected;
    for (const auto& c : cases) {
        paths.push_back(c.path);
        if (c.name) expected.push_back({c.path, *c.name});
    }
    const auto found = filter_dirs(paths);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].path, expected[i].path) << i;
        EXPECT_EQ(found[i].name, expected[i].name) << found[i].path;
    }
}

TEST(DirQuery, TheCommandAnswersAListOfPathAndName) {
    testing::TempDir root;
    CommandTable table = testing::page_commands();

    auto found = table.invoke("filter_dirs", {{"paths", {root.path() + "/", root / "nope"}}});
    ASSERT_TRUE(found.ok()) << found.error();
    const std::string name = root.path().substr(root.path().rfind('/') + 1);
    // Values are compared, not text, so key order does not matter here; the dump below fixes it as
    // path, then name.
    EXPECT_EQ(found.value(),
              json::parse(R"([{"path": ")" + root.path() + R"(/", "name": ")" + name + R"("}])"));
    EXPECT_EQ(to_json(DirInfo{"/a/", "a"}).dump(), R"({"path":"/a/","name":"a"})");

    auto none = table.invoke("filter_dirs", {{"paths", json::array()}});
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(none.value(), json::array());

    auto missing = table.invoke("filter_dirs", json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "invalid args `paths` for command `filter_dirs`: command filter_dirs missing "
              "required key paths");
    // One element of the wrong type refuses the whole call, although "/" alone would be answered.
    auto mixed = table.invoke("filter_dirs", {{"paths", {"/", 7}}});
    ASSERT_FALSE(mixed.ok());
    EXPECT_EQ(mixed.error(),
              "invalid args `paths` for command `filter_dirs`: invalid type: integer `7`, "
              "expected a string");
}

}  // namespace
}  // namespace orvik
