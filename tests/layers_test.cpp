// The core's layers include only downwards: lib, mcp, page, shell, main. A
// source of one layer names only headers of its own layer and those below,
// and every source of the library lies in one of its rooms.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace orvik {
namespace {

// The layers in order; a layer may include its own and every earlier one.
const std::vector<std::string> kLayers = {"lib", "mcp", "page", "shell", "main"};

int layer_of(const std::string& path) {
    const std::string first = path.substr(0, path.find('/'));
    for (std::size_t i = 0; i < kLayers.size(); ++i) {
        if (kLayers[i] == first) return static_cast<int>(i);
    }
    return -1;
}

TEST(Layers, NoSourceIncludesALayerAboveItsOwn) {
    const std::filesystem::path src = std::filesystem::path(ORVIK_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src));
    const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::map<int, int> sources_per_layer;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        const std::string relative = std::filesystem::relative(entry.path(), src).string();
        const int own = layer_of(relative);
        ASSERT_NE(own, -1) << relative << " lies in no layer";
        // lib/{room}/{file}: a file straight in lib/ has no room (and is not built).
        if (own == 0) {
            EXPECT_EQ(std::count(relative.begin(), relative.end(), '/'), 2) << relative;
        }
        ++sources_per_layer[own];
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            // Headers made by the build (the embedded icon) belong to no layer.
            const int included = layer_of(match[1]);
            if (included == -1) continue;
            EXPECT_LE(included, own) << relative << " includes " << match[1];
        }
    }
    // Every layer has sources: a folder renamed away would otherwise pass unseen.
    EXPECT_EQ(sources_per_layer.size(), kLayers.size());
}

}  // namespace
}  // namespace orvik
