/*
 * Runs suggest_launch_command over a table of small project folders, each built in its own
 * temporary folder, and compares the returned optional with the expected command. The cases fix
 * the order of preference as well as the detection: start.sh beats a dev script in package.json,
 * run.sh beats a Makefile, and dev beats start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/launch/suggestion.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

TEST(LaunchSuggestion, AFolderThatPlainlyShowsHowItStartsGetsThatCommand) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> command;
    };
    // Broken JSON and a scripts value that is not an object give no suggestion rather than an
    // error. For make, run has to be a target: `build run: deps` counts, while `runner:` and the
    // assignment `run := 1` do not.
    const std::vector<Case> cases = {
        {"nothing", {{"README.md", "# x"}}, std::nullopt},
        {"start script",
         {{"start.sh", "#!/bin/sh"}, {"package.json", R"({"scripts": {"dev": "vite"}})"}},
         "./start.sh"},
        {"run script", {{"run.sh", "#!/bin/sh"}, {"Makefile", "run:\n\ttrue\n"}}, "./run.sh"},
        {"npm dev over start",
         {{"package.json", R"({"scripts": {"start": "node .", "dev": "vite"}})"}},
         "npm run dev"},
        {"npm start", {{"package.json", R"({"scripts": {"start": "node ."}})"}}, "npm start"},
        {"npm without either",
         {{"package.json", R"({"scripts": {"build": "tsc"}})"}},
         std::nullopt},
        {"broken package.json", {{"package.json", "{ not json"}}, std::nullopt},
        {"scripts not an object", {{"package.json", R"({"scripts": ["dev"]})"}}, std::nullopt},
        {"make run", {{"Makefile", "all: build\n\nbuild run: deps\n\tcc x.c\n"}}, "make run"},
        {"make run first line", {{"Makefile", "run:\n\t./x\n"}}, "make run"},
        {"make without run", {{"Makefile", "all:\n\tcc x.c\nrunner:\n\ttrue\n"}}, std::nullopt},
        {"a variable named run", {{"Makefile", "run := 1\nall:\n\ttrue\n"}}, std::nullopt},
        {"a start.sh folder is no script", {{"start.sh/x", ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        testing::TempDir folder;
        for (const auto& [name, text] : c.files) {
            const auto slash = name.find('/');
            // One level of folder is created, so a name may hold one slash at most: "start.sh/x"
            // makes a folder start.sh with the file x in it.
            if (slash != std::string::npos) ::mkdir((folder / name.substr(0, slash)).c_str(), 0755);
            testing::write_file(folder / name, text);
        }
        EXPECT_EQ(suggest_launch_command(folder.path()), c.command) << c.name;
    }
}

}  // namespace
}  // namespace orvik
