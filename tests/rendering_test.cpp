/*
 * Checks when painting goes without compositing, given the folder of graphics nodes and the
 * setting that asks for software rendering. Each case builds its own temporary folder, so the
 * result does not depend on the machine's graphics hardware.
 */
#include "lib/system/rendering.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <vector>

#include "test_support.hpp"

namespace orvik {
namespace {

using testing::TempDir;

struct DriCase {
    const char* name;
    std::vector<const char*> nodes;  // files made in the folder; empty and missing differ
    bool folder_exists;
    // Null, "" and "0" leave the choice to the nodes; "1" asks for software even with a render
    // node present.
    const char* always_software;
    bool software;
};

class Rendering : public ::testing::TestWithParam<DriCase> {};

TEST_P(Rendering, PaintsWithoutCompositingOnlyWithoutAUsableRenderNode) {
    const DriCase& c = GetParam();
    TempDir root;
    const std::string dri = root / "dri";
    if (c.folder_exists) {
        ASSERT_EQ(::mkdir(dri.c_str(), 0755), 0);
        // Ordinary empty files take the place of device nodes, which a test without privileges
        // could not create.
        for (const char* node : c.nodes) std::ofstream(dri + "/" + node) << "";
    }
    EXPECT_EQ(paint_without_compositing(c.always_software, dri), c.software) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rendering,
    ::testing::Values(DriCase{"no dri folder", {}, false, nullptr, true},
                      DriCase{"empty dri folder", {}, true, nullptr, true},
                      DriCase{"a card but no render node", {"card0"}, true, nullptr, true},
                      DriCase{"a render node", {"card0", "renderD128"}, true, nullptr, false},
                      DriCase{"a render node, software asked", {"renderD128"}, true, "1", true},
                      DriCase{"a render node, software set to 0", {"renderD128"}, true, "0", false},
                      DriCase{"a render node, software empty", {"renderD128"}, true, "", false}),
    // Not called `info`: the test macro's own function has a parameter of that name.
    [](const auto& test_param) {
        // gtest wants letters, digits and underscores here: "empty dri folder" becomes
        // "empty_dri_folder". Names must still differ after the replacement.
        std::string name = test_param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace orvik
