/*
 * Checks that a NUL byte in a project's path or in a command's text is refused before anything is
 * stored. One test hands bare arguments to nul_in_launch_arguments; the other sends such arguments
 * through call_tool and compares the configuration file before and after.
 */
#include <gtest/gtest.h>

#include "lib/config/store.hpp"
#include "mcp/argument_checks.hpp"
#include "mcp/tools.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;

// Built from a count and a character, since a string made from the literal "\0" would stop at the
// terminator and be empty.
const std::string kNul(1, '\0');

TEST(McpArgumentChecks, ANulInAPathOrCommandIsFound) {
    struct Case {
        const char* name;
        json arguments;
        bool refused;
    };
    // The depth of the braces decides the JSON type: {{"command", "make"}} is an object, and one
    // more pair of braces around it makes the list with one command.
    const std::vector<Case> cases = {
        {"plain", {{"path", "/p"}, {"commands", {{{"command", "make"}}}}}, false},
        {"no arguments", json::object(), false},
        {"not an object", json::array({"/p" + kNul}), false},
        {"nul in the path", {{"path", "/p" + kNul + "/q"}}, true},
        {"nul alone", {{"path", kNul}}, true},
        {"nul in a later command",
         {{"path", "/p"}, {"commands", {{{"command", "make"}}, {{"command", "a" + kNul}}}}},
         true},
        // Only what reaches a script or a program counts.
        {"nul in a title", {{"path", "/p"}, {"title", "a" + kNul}}, false},
        {"nul in a command's name", {{"commands", {{{"name", kNul}, {"command", "x"}}}}}, false},
        {"commands not a list", {{"commands", "a" + kNul}}, false},
    };
    for (const auto& c : cases) {
        const auto refused = nul_in_launch_arguments(c.arguments);
        EXPECT_EQ(refused.has_value(), c.refused) << c.name;
        // An EXPECT does not end the test, so the text is read only when the optional holds one.
        if (refused) {
            EXPECT_EQ(*refused, "Invalid argument (os error 22)") << c.name;
        }
    }
}

TEST(McpArgumentChecks, ProjectToolsRefuseANulAndStoreNothing) {
    testing::TempConfigHome home;
    const AppHandle app = default_app_handle();
    ASSERT_TRUE(call_tool(app, "create_project", {{"path", "/srv/app"}}).ok());
    // Taken after the one successful create, so that any later difference comes from the refused
    // calls.
    const std::string stored = testing::read_file(home.config_file());
    const std::vector<std::pair<std::string, json>> calls = {
        {"create_project", {{"path", "/srv/x" + kNul + "y"}}},
        {"create_project", {{"path", "/srv/other"}, {"commands", {{{"command", "make" + kNul}}}}}},
        {"update_project", {{"projectName", "app"}, {"path", "/srv/app" + kNul}}},
        {"update_project", {{"projectName", "app"}, {"commands", {{{"command", kNul}}}}}},
    };
    for (const auto& [tool, arguments] : calls) {
        const auto outcome = call_tool(app, tool, arguments);
        ASSERT_FALSE(outcome.ok()) << tool;
        EXPECT_EQ(outcome.error(), "Invalid argument (os error 22)") << tool;
    }
    // Compared once after all four calls, so a write by any of them that leaves the text changed
    // shows here.
    EXPECT_EQ(testing::read_file(home.config_file()), stored);
}

}  // namespace
}  // namespace orvik::mcp
