#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "git_fixture.hpp"
#include "lib/git/repo_scan.hpp"
#include "page/git_commands.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;
using testing::GitSandbox;

// A repository as the scan sees one, without the cost of git: a .git folder with a HEAD.
void fake_repo(const std::string& dir) {
    GitSandbox::write(dir + "/.git/HEAD", "ref: refs/heads/main\n");
}

// Makes paths relative to the root, so that expectations do not depend on the scratch folder: with
// root "/t/code", "/t/code/group/beta" becomes "group/beta" and the root itself ".". The root must
// come without a trailing slash, since one character after it is skipped. Along the way it checks
// that each name is the last part of its path.
std::vector<std::string> found_paths(const RepoScanResult& result, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& repo : result.repositories) {
        EXPECT_EQ(repo.name, std::filesystem::path(repo.path).filename().string());
        out.push_back(repo.path == root ? "." : repo.path.substr(root.size() + 1));
    }
    return out;
}

// Runs a scan that nobody cancels or watches. A failure is recorded and an empty result returned,
// so the calling test goes on to its own comparisons.
RepoScanResult scan(const std::string& root, int depth = 4) {
    std::atomic<bool> cancel{false};
    RepoScanOptions options;
    options.max_depth = depth;
    auto result = scan_repositories(root, options, cancel, nullptr);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : RepoScanResult{};
}

TEST(RepoScan, FindsRepositoriesWhereTheyCanBeAndNowhereElse) {
    GitSandbox sandbox;
    const std::string root = sandbox / "code";
    fake_repo(root + "/alpha");
    fake_repo(root + "/alpha/vendored");  // inside a repository
    fake_repo(root + "/group/beta");
    fake_repo(root + "/.hidden/gamma");           // hidden folder
    fake_repo(root + "/web/node_modules/delta");  // dependencies
    fake_repo(root + "/a/b/c/four");              // depth 4
    fake_repo(root + "/a/b/c/d/five");            // depth 5
    // A linked worktree has a file called .git instead of a folder, and still counts as a
    // repository.
    GitSandbox::write(root + "/worktree/.git", "gitdir: /elsewhere/.git/worktrees/worktree\n");
    std::filesystem::create_directories(root + "/broken/.git");  // no HEAD: not a repository
    GitSandbox::write(root + "/file.txt", "not a folder\n");
    fake_repo(sandbox / "outside/linked");
    // The link leads to a folder that holds a repository; "link/linked" is missing from the
    // expected paths because the scan does not follow it.
    std::filesystem::create_directory_symlink(sandbox / "outside", root + "/link");

    const auto result = scan(root);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(found_paths(result, root),
              (std::vector<std::string>{"a/b/c/four", "alpha", "group/beta", "worktree"}));
    EXPECT_GT(result.folders, 8U);

    // Depth counts the folders below the root: alpha is at 1, group/beta at 2 and a/b/c/d/five at
    // 5. A limit includes its own level, so 2 finds group/beta and 1 does not.
    struct DepthCase {
        int depth;
        std::vector<std::string> found;
    };
    for (const auto& c : std::vector<DepthCase>{
             {1, {"alpha", "worktree"}},
             {2, {"alpha", "group/beta", "worktree"}},
             {5, {"a/b/c/d/five", "a/b/c/four", "alpha", "group/beta", "worktree"}}}) {
        EXPECT_EQ(found_paths(scan(root, c.depth), root), c.found) << "depth " << c.depth;
    }
    // A trailing slash on the root changes nothing in the paths found.
    EXPECT_EQ(scan(root + "/").repositories.front().path, root + "/a/b/c/four");
}

TEST(RepoScan, SkipsWhatTheRepositoryAroundTheRootIgnores) {
    GitSandbox sandbox;
    const std::string top = sandbox.repo("workspace", {{".gitignore", "deps/\n*.cache\n"}});
    fake_repo(top + "/deps/ignored-lib");
    fake_repo(top + "/tools/ignored.cache/inner");
    fake_repo(top + "/tools/kept");
    fake_repo(top + "/projects/one");

    // The root is the repository itself: it counts, and is searched below.
    EXPECT_EQ(found_paths(scan(top), top),
              (std::vector<std::string>{".", "projects/one", "tools/kept"}));
    // The root is a folder of the repository.
    EXPECT_EQ(found_paths(scan(top + "/tools"), top + "/tools"),
              (std::vector<std::string>{"kept"}));
    // A folder the repository ignores, picked on purpose, is searched all the same.
    EXPECT_EQ(found_paths(scan(top + "/deps"), top + "/deps"),
              (std::vector<std::string>{"ignored-lib"}));
}

TEST(RepoScan, ReportsProgressAndStopsAtOnceWhenCancelled) {
    GitSandbox sandbox;
    const std::string root = sandbox / "tree";
    // Twenty folders with twenty subfolders each. Only b7 is a repository, which gives 20 in all;
    // the other 380 each hold a further folder c, so there is plenty left to search when the scan
    // is cancelled early.
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const std::string dir = root + "/a" + std::to_string(a) + "/b" + std::to_string(b);
            if (b == 7) {
                fake_repo(dir);
            } else {
                std::filesystem::create_directories(dir + "/c");
            }
        }
    }

    RepoScanOptions options;
    // A zero interval keeps reports from being held back for time, so there are enough of them to
    // compare.
    options.progress_interval = std::chrono::milliseconds(0);
    std::atomic<bool> cancel{false};
    std::vector<RepoScanProgress> reports;
    auto full = scan_repositories(root, options, cancel,
                                  [&](const RepoScanProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->repositories.size(), 20U);
    ASSERT_GT(reports.size(), 20U);
    // No figure may fall from one report to the next, or a progress display would run backwards.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
        EXPECT_GE(reports[i].folders, reports[i - 1].folders);
        EXPECT_GE(reports[i].found, reports[i - 1].found);
    }
    // The last fraction is checked against a narrow range, not for equality with 1, as it is a
    // floating-point value.
    EXPECT_LE(reports.back().fraction, 1.0);
    EXPECT_GT(reports.back().fraction, 0.99);
    EXPECT_EQ(reports.back().found, 20U);

    // Cancelled from the third report on: the scan ends before the next folder.
    std::size_t seen = 0;
    auto stopped = scan_repositories(root, options, cancel, [&](const RepoScanProgress&) {
        if (++seen == 3) cancel = true;
    });
    // Cancelling is not an error: the result is ok and carries the cancelled flag. The count
    // staying at 3 shows that no report follows the cancel, and the folder count shows that the
    // walk itself ended, not just its reports.
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_EQ(seen, 3U);
    EXPECT_LT(stopped->folders, full->folders / 4);

    // Cancelled before it starts: nothing is searched.
    auto never = scan_repositories(root, options, cancel, nullptr);
    // The flag is still true from the scan before, which is what makes this one cancelled from the
    // start.
    ASSERT_TRUE(never.ok());
    EXPECT_TRUE(never->cancelled);
    EXPECT_TRUE(never->repositories.empty());
}

TEST(RepoScan, ARootThatIsNoFolderFails) {
    GitSandbox sandbox;
    GitSandbox::write(sandbox / "file", "x");
    std::atomic<bool> cancel{false};
    // Each row pairs a root with the system's error text, which follows a fixed prefix. An empty
    // root fails like a missing one, while a plain file gets its own error.
    for (const auto& [root, detail] : std::vector<std::pair<std::string, std::string>>{
             {sandbox / "missing", "No such file or directory (os error 2)"},
             {sandbox / "file", "Not a directory (os error 20)"},
             {"", "No such file or directory (os error 2)"}}) {
        auto result = scan_repositories(root, {}, cancel, nullptr);
        ASSERT_FALSE(result.ok()) << root;
        EXPECT_EQ(result.error(), "扫描文件夹失败: " + detail);
    }
}

TEST(RepoScanCommands, ScanReportsEventsAndACancelMayComeFirst) {
    GitSandbox sandbox;
    const std::string root = sandbox / "projects";
    fake_repo(root + "/one");
    fake_repo(root + "/two/inner");
    GitSandbox::write(root + "/two/inner/start.sh", "#!/bin/sh\n");
    fake_repo(root + "/x/y/z/deep");

    // The callback locks because events may arrive from another thread than the test's. The list
    // must outlive the table, whose callback refers to it.
    std::mutex mutex;
    std::vector<std::pair<std::string, json>> events;
    CommandTable table = testing::page_commands([&](const std::string& event, const json& payload) {
        std::lock_guard lock(mutex);
        events.emplace_back(event, payload);
    });
    ASSERT_TRUE(table.find("scan_repositories")->blocking);
    EXPECT_FALSE(table.find("cancel_repository_scan")->blocking);

    // A depth of 2 reaches two/inner but not x/y/z/deep at depth 4. The start.sh written above
    // comes back as the command "./start.sh"; a repository without one gets null.
    auto answer =
        table.invoke("scan_repositories", json{{"root", root}, {"scanId", "s1"}, {"maxDepth", 2}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value()["cancelled"], false);
    EXPECT_EQ(
        answer.value()["repositories"],
        json::parse(R"([{"path":")" + root + R"(/one","name":"one","command":null},{"path":")" +
                    root + R"(/two/inner","name":"inner","command":"./start.sh"}])"));
    // Read before the second id is used, so s1 is the only id that may appear.
    for (const auto& [event, payload] : events) {
        EXPECT_EQ(event, kRepoScanEvent);
        EXPECT_EQ(payload["scanId"], "s1");
    }

    // Cancelling an id that is not scanning yet succeeds and is remembered: the next scan with s2
    // ends as cancelled, with an empty array rather than null.
    ASSERT_TRUE(table.invoke("cancel_repository_scan", json{{"scanId", "s2"}}).ok());
    auto cancelled = table.invoke("scan_repositories", json{{"root", root}, {"scanId", "s2"}});
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(cancelled.value()["cancelled"], true);
    EXPECT_EQ(cancelled.value()["repositories"], json::array());
    // The flag of a finished scan is gone: the same id scans again.
    auto again = table.invoke("scan_repositories", json{{"root", root}, {"scanId", "s2"}});
    ASSERT_TRUE(again.ok());
    // No maxDepth is given, so finding all three, x/y/z/deep among them, shows that the default
    // reaches at least depth 4.
    EXPECT_EQ(again.value()["repositories"].size(), 3U);

    struct BadCase {
        json args;
        std::string error;
    };
    // Two kinds of bad depth are told apart: 0 and 2.5 are numbers and get the range message,
    // while the string "4" is refused for its type and not converted.
    for (const auto& c : std::vector<BadCase>{
             {json{{"scanId", "s"}},
              "invalid args `root` for command `scan_repositories`: command scan_repositories "
              "missing required key root"},
             {json{{"root", root}, {"scanId", "s"}, {"maxDepth", 0}},
              "invalid args `maxDepth` for command `scan_repositories`: expected a whole number "
              "from 1 to 16"},
             {json{{"root", root}, {"scanId", "s"}, {"maxDepth", 2.5}},
              "invalid args `maxDepth` for command `scan_repositories`: expected a whole number "
              "from 1 to 16"},
             {json{{"root", root}, {"scanId", "s"}, {"maxDepth", "4"}},
              "invalid args `maxDepth` for command `scan_repositories`: invalid type: string "
              "\"4\", expected u8"},
         }) {
        auto result = table.invoke("scan_repositories", c.args);
        ASSERT_FALSE(result.ok()) << c.args.dump();
        EXPECT_EQ(result.error(), c.error);
    }
}

}  // namespace
}  // namespace orvik
