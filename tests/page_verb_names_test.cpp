// The page and the core agree on the names of the verbs: every command and
// service the page's wrappers call (the sources of ui/src/shell: commands.ts,
// services.ts and any wrapper added beside them) is in the core's tables, and
// every verb of the tables is called by the page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "page/page_verbs.hpp"

namespace orvik {
namespace {

// The page's wrappers of the bridge: every source of ui/src/shell but its tests.
std::vector<std::string> wrapper_sources() {
    const std::filesystem::path folder = std::filesystem::path(ORVIK_SOURCE_DIR) / "ui/src/shell";
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".ts" || name.ends_with(".test.ts")) continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

// The first string argument of every call that matches `pattern`.
std::set<std::string> called(const std::vector<std::string>& texts, const std::regex& pattern) {
    std::set<std::string> names;
    for (const auto& text : texts) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
             it != std::sregex_iterator(); ++it) {
            names.insert((*it)[1]);
        }
    }
    return names;
}

std::set<std::string> names_of(const CommandTable& table) {
    const auto names = table.names();
    return {names.begin(), names.end()};
}

TEST(PageVerbNames, ThePageCallsEveryVerbOfTheCoreAndNoOther) {
    const std::vector<std::string> page = wrapper_sources();
    // invokeCommand<T>(bridge, "name", …); callService<T>(bridge, "name", …);
    // askShell("name", …), the services' helper that asks with callService.
    const std::regex command_call(R"re(invokeCommand(?:<[^>]*>)?\(\s*bridge\s*,\s*"([^"]+)")re");
    const std::regex service_call(R"re(callService(?:<[^>]*>)?\(\s*bridge\s*,\s*"([^"]+)")re");
    const std::regex shell_question(R"re(askShell(?:<[^>]*>)?\(\s*"([^"]+)")re");

    const std::set<std::string> page_commands = called(page, command_call);
    std::set<std::string> page_services = called(page, service_call);
    page_services.merge(called(page, shell_question));
    // Nothing found at all would mean the patterns no longer fit the page.
    ASSERT_FALSE(page_commands.empty());
    ASSERT_FALSE(page_services.empty());

    const PageVerbs verbs = make_page_verbs({}, mcp::make_mcp_state());
    EXPECT_EQ(page_commands, names_of(verbs.commands));
    EXPECT_EQ(page_services, names_of(verbs.services));
}

}  // namespace
}  // namespace orvik
