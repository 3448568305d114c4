/*
 * Checks how the names of font faces become a sorted list of families: first on made-up faces,
 * then through fontconfig on fixture fonts, then through the page command that answers JSON.
 * FixtureFonts redirects fontconfig with environment variables, so a test that lists fonts creates
 * one before the first listing and keeps it alive until the last. Both listing tests expect the
 * same two families, once as structs and once as JSON.
 */
#include "lib/system/font_query.hpp"

#include <gtest/gtest.h>

#include "page/system_commands.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;
using Faces = std::vector<std::vector<std::string>>;
using Families = std::vector<InstalledFontFamily>;

TEST(FontQuery, FacesMergeIntoFamiliesUnderTheirAsciiName) {
    struct Case {
        const char* what;
        Faces faces;
        Families expected;
    };
    // Each row is a label, one name list per face, and the families expected in byte order. In the
    // Source Han row the first ASCII name, "Source Han Sans SC", becomes the family although a
    // Chinese name stands before it; the two names left over become aliases, sorted by bytes
    // rather than kept in the face's order.
    const std::vector<Case> cases = {
        {"a Chinese-only family keeps its name", {{"霞鹜文楷"}}, {{"霞鹜文楷", {}}}},
        {"English and Chinese names", {{"PingFang SC", "苹方-简"}}, {{"PingFang SC", {"苹方-简"}}}},
        {"the first ASCII name wins even when not first",
         {{"思源黑体", "Source Han Sans SC", "Source Han Sans"}},
         {{"Source Han Sans SC", {"Source Han Sans", "思源黑体"}}}},
        {"faces of one family merge their names",
         {{"Noto Sans", "诺托"}, {"Noto Sans", "ノト"}, {"Noto Sans", "诺托"}},
         {{"Noto Sans", {"ノト", "诺托"}}}},
        {"names are trimmed; empty ones dropped",
         {{"  Inter\t", " ", "Inter", ""}, {" \xE3\x80\x80"}},
         {{"Inter", {}}}},
        {"hidden families vanish, even as aliases",
         {{".SF NS"}, {".SF Compact", "SF Compact"}, {"Menlo", " .Menlo UI"}},
         {{"Menlo", {}}, {"SF Compact", {}}}},
        {"a primary name may be another family's alias",
         {{"Foo", "Bar"}, {"Bar"}},
         {{"Bar", {}}, {"Foo", {"Bar"}}}},
        {"byte order: capitals first, then small letters, then non-ASCII",
         {{"b"}, {"Ärger"}, {"a"}, {"Z"}, {"B"}, {"宋体"}},
         {{"B", {}}, {"Z", {}}, {"a", {}}, {"b", {}}, {"Ärger", {}}, {"宋体", {}}}},
        {"no faces", {{}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_font_families(c.faces), c.expected) << c.what;
    }
}

// fontconfig pointed at the fixture fonts only, with a cache of its own.
class FixtureFonts {
public:
    FixtureFonts()
        : conf_(write_conf(dir_)),
          file_("FONTCONFIG_FILE", conf_),
          path_("FONTCONFIG_PATH", dir_.path()),
          sysroot_("FONTCONFIG_SYSROOT", std::nullopt) {}

private:
    // Static and handed the folder, because it runs while the object is still being built.
    // ORVIK_FIXTURES must be a string literal, since it is joined to its neighbours at compile
    // time; the cache path is added at run time.
    static std::string write_conf(const testing::TempDir& dir) {
        const std::string conf = dir / "fonts.conf";
        testing::write_file(conf,
                            "<?xml version=\"1.0\"?>\n"
                            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                            "<fontconfig>\n"
                            "  <dir>" ORVIK_FIXTURES
                            "/fonts</dir>\n"
                            "  <cachedir>" +
                                (dir / "cache") +
                                "</cachedir>\n"
                                "</fontconfig>\n");
        return conf;
    }

    // Members are built in the order declared here: the folder must exist before the configuration
    // is written into it, and the configuration before a variable names it. Destruction runs
    // backwards, so the folder goes last.
    testing::TempDir dir_;
    std::string conf_;
    testing::ScopedEnv file_;
    testing::ScopedEnv path_;
    testing::ScopedEnv sysroot_;
};

// The fixtures: a Chinese-only family, one family in two faces with an
// English name and a different Chinese name each, and a hidden "." family.
const Families kFixtureFamilies = {
    {"Orvik Test Sans", {"奥维测试黑体", "奧維測試黑體"}},
    {"测试宋体", {}},
};

TEST(FontQuery, ListsTheFixtureFontsThroughFontconfig) {
    FixtureFonts fonts;
    auto families = list_installed_font_families();
    ASSERT_TRUE(families.ok()) << families.error();
    EXPECT_EQ(families.value(), kFixtureFamilies);
    // Nothing is cached between calls.
    auto again = list_installed_font_families();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), kFixtureFamilies);
}

TEST(FontQuery, TheCommandIsBlockingAndAnswersFamilyAndAliases) {
    FixtureFonts fonts;
    CommandTable table = testing::page_commands();
    const Command* command = table.find("list_installed_font_families");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->blocking);
    // Asking about every project folder at once may wait on slow mounts: off the window's thread
    // too.
    EXPECT_TRUE(table.find("filter_dirs")->blocking);
    ASSERT_NE(table.find("open_in_editor"), nullptr);
    EXPECT_FALSE(table.find("open_in_editor")->blocking);
    // A terminal launch waits up to a second for the terminal to fail.
    for (const char* launch : {"run_in_terminal", "open_terminal"}) {
        ASSERT_NE(table.find(launch), nullptr) << launch;
        EXPECT_TRUE(table.find(launch)->blocking) << launch;
    }

    auto listed = table.invoke("list_installed_font_families", json());
    ASSERT_TRUE(listed.ok()) << listed.error();
    // Parsed values are compared, so the order of keys does not matter here, but the order of
    // families and aliases does.
    EXPECT_EQ(listed.value(), json::parse(R"([
        {"family": "Orvik Test Sans", "aliases": ["奥维测试黑体", "奧維測試黑體"]},
        {"family": "测试宋体", "aliases": []}
    ])"));
    // Comparing the text pins what the parsed comparison cannot: family is written before aliases,
    // and a family without aliases still gets an empty array.
    EXPECT_EQ(to_json(kFixtureFamilies[1]).dump(), R"({"family":"测试宋体","aliases":[]})");
}

}  // namespace
}  // namespace orvik
