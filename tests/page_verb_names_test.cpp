// The page and the core agree on the names of the verbs: every command and
// service the page's wrappers call (ui/src/shell/commands.ts, services.ts) is
// in the core's tables, and every verb of the tables is called by the page.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "page/page_verbs.hpp"

namespace orvik {
namespace {

std::string source_text(const std::string& relative) {
    std::ifstream in(ORVIK_SOURCE_DIR "/" + relative);
    EXPECT_TRUE(in) << relative << " is not where the test looks for it";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    const std::vector<std::string> page = {source_text("ui/src/shell/commands.ts"),
                                           source_text("ui/src/shell/services.ts")};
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
