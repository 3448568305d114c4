/*
 * Checks git_status against repositories that each test builds by running git commands in a
 * GitSandbox. Most tests go through the status_of helpers, which ask about one path, and hand the
 * result to expect_state, which compares it field by field with an Expected. The cache decides
 * what a test proves: a new one makes each answer a first answer, while one kept between calls
 * shows whether a remembered answer follows later changes. Other tests pass many paths at once to
 * check order and omissions, or go through the command table to check the JSON and the argument
 * errors.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "git_fixture.hpp"
#include "lib/git/status.hpp"
#include "page/git_commands.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;
using testing::GitSandbox;

// Asks about a single path. An empty result becomes nullopt, which is how a path without a working
// tree shows up here. The cache belongs to the caller, so several calls with the same one can
// reuse earlier answers.
std::optional<GitState> status_of(const std::string& path, GitStatusCache& cache,
                                  const GitStatusOptions& options = {}) {
    auto states = git_status({path}, cache, options);
    if (states.empty()) return std::nullopt;
    EXPECT_EQ(states.size(), 1U);
    return states.front();
}

// The cache lives for this one call, so a test may change the tree between two calls without an
// earlier answer playing any part.
std::optional<GitState> status_of(const std::string& path) {
    GitStatusCache cache;
    return status_of(path, cache);
}

// Filled by position in the tests, as in {"feature", clean, false, "main", 2, 2}, so the order of
// the fields is part of its use. The defaults describe a branch on which no upstream is reported.
struct Expected {
    std::string branch;
    TreeChanges changes;
    bool detached = false;
    // With nullopt here, ahead and behind are still compared and must both be 0. The JSON command
    // shows the same state with null in place of the counts.
    std::optional<std::string> upstream = std::nullopt;
    std::size_t ahead = 0;
    std::size_t behind = 0;
};

// Returns void because ASSERT_TRUE needs that. A missing state ends only this helper, so a loop
// over cases goes on to the next one, and `what` tells which case failed.
void expect_state(const std::optional<GitState>& state, const Expected& expected,
                  const std::string& what) {
    ASSERT_TRUE(state.has_value()) << what;
    EXPECT_EQ(state->branch, expected.branch) << what;
    // Compared as text, so a mismatch prints the words of to_string for both sides.
    EXPECT_EQ(to_string(state->changes), std::string(to_string(expected.changes))) << what;
    EXPECT_EQ(state->detached, expected.detached) << what;
    EXPECT_EQ(state->upstream, expected.upstream) << what;
    EXPECT_EQ(state->ahead, expected.ahead) << what;
    EXPECT_EQ(state->behind, expected.behind) << what;
}

// One repository per case, each changed in its own way after its first commit.
TEST(GitStatus, ReadsBranchChangesAndUpstreamOfEachKindOfTree) {
    GitSandbox sandbox;
    struct Case {
        std::string name;
        std::function<void(const std::string& dir)> prepare;
        // A function rather than a value, because the detached case can only learn its commit id
        // from the repository once prepare has run.
        std::function<Expected(const std::string& dir)> expected;
    };
    const std::vector<Case> cases = {
        {"clean", [](const std::string&) {},
         [](const std::string&) {
             return Expected{"main", TreeChanges::clean};
         }},
        {"modified",
         [](const std::string& dir) { GitSandbox::write(dir + "/README.md", "changed\n"); },
         [](const std::string&) {
             return Expected{"main", TreeChanges::changed};
         }},
        {"untracked",
         [](const std::string& dir) { GitSandbox::write(dir + "/src/new.txt", "new\n"); },
         [](const std::string&) {
             return Expected{"main", TreeChanges::changed};
         }},
        {"staged",
         [&](const std::string& dir) {
             GitSandbox::write(dir + "/staged.txt", "staged\n");
             // Once added, the file is the same in the index and on disk. Only comparing the index
             // with HEAD reveals this change.
             sandbox.git(dir, {"add", "staged.txt"});
         },
         [](const std::string&) {
             return Expected{"main", TreeChanges::changed};
         }},
        {"staged deletion",
         [&](const std::string& dir) {
             // git rm takes the file out of both the index and the folder, so those two agree. The
             // deletion shows only against HEAD.
             sandbox.git(dir, {"rm", "-q", "README.md"});
         },
         [](const std::string&) {
             return Expected{"main", TreeChanges::changed};
         }},
        {"only ignored files",
         [&](const std::string& dir) {
             // The rules are committed first, since an uncommitted .gitignore would itself be an
             // untracked file and make the tree changed. The two patterns cover different ground:
             // *.log matches files at any depth, build/ a whole folder.
             GitSandbox::write(dir + "/.gitignore", "*.log\nbuild/\n");
             sandbox.git(dir, {"add", ".gitignore"});
             sandbox.git(dir, {"commit", "-q", "-m", "ignore"});
             GitSandbox::write(dir + "/debug.log", "x\n");
             GitSandbox::write(dir + "/build/out.bin", "x\n");
             // A folder holding only ignored files is no untracked change either.
             GitSandbox::write(dir + "/logs/today.log", "x\n");
         },
         [](const std::string&) {
             return Expected{"main", TreeChanges::clean};
         }},
        {"other branch",
         [&](const std::string& dir) {
             // The slash is part of the branch name, so taking just the last component of the ref
             // path would give "very-long-name" and fail.
             sandbox.git(dir, {"checkout", "-q", "-b", "feature/very-long-name"});
         },
         [](const std::string&) {
             return Expected{"feature/very-long-name", TreeChanges::clean};
         }},
        {"detached head",
         [&](const std::string& dir) {
             // A second commit is needed for HEAD~1 to exist. It also leaves HEAD on a commit that
             // is not the tip of main.
             GitSandbox::write(dir + "/second.txt", "2\n");
             sandbox.git(dir, {"add", "second.txt"});
             sandbox.git(dir, {"commit", "-q", "-m", "second"});
             sandbox.git(dir, {"checkout", "-q", "--detach", "HEAD~1"});
         },
         [&](const std::string& dir) {
             // When detached, the branch field holds the abbreviated commit id. It is asked from
             // git because commit ids differ from run to run.
             return Expected{sandbox.git(dir, {"rev-parse", "--short", "HEAD"}), TreeChanges::clean,
                             true};
         }},
        {"ahead and behind a local upstream",
         [&](const std::string& dir) {
             // main: first, second, third; feature: first, mine, mine again.
             sandbox.git(dir, {"branch", "feature"});
             // These two commits land on main after feature was branched off, so feature lacks
             // both of them.
             for (const char* name : {"second", "third"}) {
                 GitSandbox::write(dir + "/" + name, name);
                 sandbox.git(dir, {"add", name});
                 sandbox.git(dir, {"commit", "-q", "-m", name});
             }
             sandbox.git(dir, {"checkout", "-q", "feature"});
             for (const char* name : {"mine", "mine-again"}) {
                 GitSandbox::write(dir + "/" + name, name);
                 sandbox.git(dir, {"add", name});
                 sandbox.git(dir, {"commit", "-q", "-m", name});
             }
             // Sets the upstream of the checked-out branch, feature. It has mine and mine-again
             // that main lacks, and lacks second and third, which gives 2 ahead and 2 behind.
             sandbox.git(dir, {"branch", "-q", "--set-upstream-to=main"});
         },
         [](const std::string&) {
             return Expected{"feature", TreeChanges::clean, false, "main", 2, 2};
         }},
        {"upstream configured but gone",
         [&](const std::string& dir) {
             // Only configuration is written and nothing is fetched, so the url is never
             // contacted.
             sandbox.git(dir, {"config", "branch.main.remote", "origin"});
             sandbox.git(dir, {"config", "branch.main.merge", "refs/heads/main"});
             sandbox.git(dir, {"config", "remote.origin.url", "/nowhere"});
             // This maps refs/heads/main to refs/remotes/origin/main, a ref that does not exist
             // here. The upstream can be named but not resolved, and the expected answer is then
             // no upstream and zero counts.
             sandbox.git(dir,
                         {"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         },
         [](const std::string&) {
             return Expected{"main", TreeChanges::clean};
         }},
    };
    for (const auto& c : cases) {
        const std::string dir = sandbox.repo(c.name);
        c.prepare(dir);
        // Runs after prepare, so both the status and the expected value see the finished
        // repository.
        expect_state(status_of(dir), c.expected(dir), c.name);
    }
}

TEST(GitStatus, BeforeTheFirstCommitTheBranchIsTheOneHeadNames) {
    GitSandbox sandbox;
    const std::string dir = sandbox / "fresh";
    std::filesystem::create_directories(dir);
    // Uses a plain init because no commit may exist yet. Naming the branch keeps the test
    // independent of the user's default branch setting. HEAD then names trunk although no such ref
    // exists.
    sandbox.git(dir, {"init", "-q", "-b", "trunk"});
    expect_state(status_of(dir), {"trunk", TreeChanges::clean}, "empty");
    GitSandbox::write(dir + "/a.txt", "a\n");
    expect_state(status_of(dir), {"trunk", TreeChanges::changed}, "with a file");
}

TEST(GitStatus, CountsAgainstARemoteTrackingBranch) {
    GitSandbox sandbox;
    const std::string origin = sandbox.repo("origin");
    // Cloning sets up main to track origin/main by itself, so no upstream has to be configured.
    // The one local commit below then makes it 1 ahead and 0 behind.
    sandbox.git(sandbox.path(), {"clone", "-q", origin, "clone"});
    const std::string clone = sandbox / "clone";
    GitSandbox::write(clone + "/local.txt", "l\n");
    sandbox.git(clone, {"add", "local.txt"});
    sandbox.git(clone, {"commit", "-q", "-m", "local"});
    expect_state(status_of(clone), {"main", TreeChanges::clean, false, "origin/main", 1, 0},
                 "clone");
}

TEST(GitStatus, AnswersOnlyForPathsInsideWorkingTrees) {
    GitSandbox sandbox;
    const std::string outer = sandbox.repo("outer");
    const std::string nested = outer + "/nested";
    std::filesystem::create_directories(nested);
    // A repository inside another one's folder. From here on, git commands run in nested act on it
    // and not on outer.
    sandbox.git(nested, {"init", "-q", "-b", "dev"});
    GitSandbox::write(nested + "/n.txt", "n\n");
    sandbox.git(nested, {"add", "n.txt"});
    sandbox.git(nested, {"commit", "-q", "-m", "nested"});
    std::filesystem::create_directories(outer + "/docs/deep");
    GitSandbox::write(outer + "/docs/deep/page.md", "p\n");
    // Adds docs alone. Adding everything would also stage nested, while the test needs it to stay
    // untracked in outer.
    sandbox.git(outer, {"add", "docs"});
    sandbox.git(outer, {"commit", "-q", "-m", "docs"});
    std::filesystem::create_directories(sandbox / "plain/folder");
    // A bare repository has no working tree, so it must give no answer although it is a valid
    // repository.
    sandbox.git(sandbox.path(), {"init", "-q", "--bare", "bare.git"});

    GitStatusCache cache;
    // Eight paths give three answers. Both plain folders, the missing path and the bare repository
    // drop out, and nested, asked twice, is answered once at its first place.
    const auto states =
        git_status({sandbox / "plain", outer + "/docs/deep", nested, sandbox / "missing", outer,
                    sandbox / "bare.git", sandbox / "plain/folder", nested},
                   cache);
    // Must be an ASSERT, since the lines below index into the result.
    ASSERT_EQ(states.size(), 3U);
    // A subfolder answers for its repository, under the path it was asked by.
    EXPECT_EQ(states[0].path, outer + "/docs/deep");
    EXPECT_EQ(states[0].branch, "main");
    // The nested repository is its own tree, and an untracked folder of the outer one.
    EXPECT_EQ(states[1].path, nested);
    EXPECT_EQ(states[1].branch, "dev");
    EXPECT_EQ(states[1].changes, TreeChanges::clean);
    EXPECT_EQ(states[2].path, outer);
    EXPECT_EQ(states[2].branch, "main");
    // Docs is committed, so the untracked nested folder is the only thing that makes outer
    // changed.
    EXPECT_EQ(states[2].changes, TreeChanges::changed);
}

TEST(GitStatus, LeavesTheWorkingTreeOfASubmoduleUnread) {
    GitSandbox sandbox;
    const std::string library = sandbox.repo("library");
    const std::string app = sandbox.repo("app");
    // The submodule is checked out as a clone of library, which is why its own answer further down
    // has origin/main as upstream.
    sandbox.git(app, {"submodule", "add", "-q", library, "lib"});
    sandbox.git(app, {"commit", "-q", "-m", "submodule"});
    expect_state(status_of(app), {"main", TreeChanges::clean}, "fresh submodule");
    // One edit to a tracked file and one new file, both inside lib. The commit checked out there
    // stays the one app records, so app must still be clean.
    GitSandbox::write(app + "/lib/README.md", "edited inside the submodule\n");
    GitSandbox::write(app + "/lib/untracked.txt", "x\n");
    expect_state(status_of(app), {"main", TreeChanges::clean}, "dirty submodule");
    // The submodule itself answers for its own tree.
    expect_state(status_of(app + "/lib"),
                 {"main", TreeChanges::changed, false, "origin/main", 0, 0},
                 "inside the submodule");
}

TEST(GitStatus, ATreeTooLargeForTheTimeCapIsUnknownButKeepsItsBranch) {
    GitSandbox sandbox;
    const std::string dir = sandbox.repo("huge");
    // Makes 40 folders of 100 files, 4,000 in all, so that examining the tree takes longer than
    // the 1 ms cap below.
    for (int folder = 0; folder < 40; ++folder) {
        for (int file = 0; file < 100; ++file) {
            GitSandbox::write(dir + "/d" + std::to_string(folder) + "/f" + std::to_string(file),
                              "content\n");
        }
    }
    // Everything is committed, so the true answer is clean and the unknown below can come only
    // from the cap.
    sandbox.git(dir, {"add", "-A"});
    sandbox.git(dir, {"commit", "-q", "-m", "many"});

    GitStatusCache cache;
    GitStatusOptions tight;
    tight.time_cap = std::chrono::milliseconds(1);
    expect_state(status_of(dir, cache, tight), {"main", TreeChanges::unknown}, "tight cap");
    // With the usual cap the same tree is known to be clean.
    GitStatusCache fresh;
    // Uses the second, empty cache, so the unknown from the capped run cannot be handed back here.
    expect_state(status_of(dir, fresh), {"main", TreeChanges::clean}, "default cap");
}

// Each change after a first answer must show in the next one, although the
// first answer is cached.
TEST(GitStatus, CachedAnswersFollowEveryChange) {
    GitSandbox sandbox;
    struct Case {
        std::string name;
        std::function<void(const std::string& dir)> setup;   // before the first answer
        std::function<void(const std::string& dir)> change;  // between the answers
        Expected before;
        Expected after;
    };
    // Writes, stages and commits one file, leaving nothing uncommitted behind. The name may
    // include a folder, as in src/a.c.
    auto commit_file = [&](const std::string& dir, const std::string& name) {
        GitSandbox::write(dir + "/" + name, name + "\n");
        sandbox.git(dir, {"add", name});
        sandbox.git(dir, {"commit", "-q", "-m", name});
    };
    auto nothing = [](const std::string&) {};
    const std::vector<Case> cases = {
        {"edit in place, same size, old times put back",
         nothing,
         [](const std::string& dir) {
             // Keeps the access and modification times so they can be put back after the write. A
             // cache that looked only at size and modification time would then miss the edit; the
             // inode's change time still moves, as utimensat cannot set it back.
             struct stat before {};
             ::stat((dir + "/README.md").c_str(), &before);
             GitSandbox::write(dir + "/README.md", "HELLO\n");
             // The order is fixed by utimensat: access time first, then modification time.
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, (dir + "/README.md").c_str(), times, 0);
         },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::changed}},
        {"new file in a subfolder",
         [&](const std::string& dir) { commit_file(dir, "src/a.c"); },
         [](const std::string& dir) { GitSandbox::write(dir + "/src/b.c", "b\n"); },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::changed}},
        {"new file beside ignored ones in an untracked folder",
         [&](const std::string& dir) {
             GitSandbox::write(dir + "/.gitignore", "*.o\n");
             sandbox.git(dir, {"add", ".gitignore"});
             sandbox.git(dir, {"commit", "-q", "-m", "ignore objects"});
             // The build folder holds only an ignored file at first, so the tree is clean. It has
             // no entry in the index, so watching tracked folders alone would miss the file added
             // there next.
             GitSandbox::write(dir + "/build/main.o", "o\n");
         },
         [](const std::string& dir) { GitSandbox::write(dir + "/build/notes.txt", "n\n"); },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::changed}},
        {"ignored file written beside tracked ones",
         [&](const std::string& dir) {
             // Here the answer must stay the same: writing the swap file alters the folder, but
             // the file is ignored.
             GitSandbox::write(dir + "/.gitignore", "*.swp\n");
             sandbox.git(dir, {"add", ".gitignore"});
             sandbox.git(dir, {"commit", "-q", "-m", "ignore swap files"});
         },
         [](const std::string& dir) { GitSandbox::write(dir + "/.README.md.swp", "swap\n"); },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::clean}},
        {"tracked file deleted",
         nothing,
         [](const std::string& dir) { std::filesystem::remove(dir + "/README.md"); },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::changed}},
        {"untracked file removed",
         [](const std::string& dir) { GitSandbox::write(dir + "/scratch.txt", "s\n"); },
         [](const std::string& dir) { std::filesystem::remove(dir + "/scratch.txt"); },
         {"main", TreeChanges::changed},
         {"main", TreeChanges::clean}},
        {"changes committed",
         [](const std::string& dir) { GitSandbox::write(dir + "/README.md", "new\n"); },
         [&](const std::string& dir) {
             // The commit leaves README.md on disk as it was. The answer turns from changed to
             // clean through what happens inside .git alone.
             sandbox.git(dir, {"commit", "-q", "-am", "save"});
         },
         {"main", TreeChanges::changed},
         {"main", TreeChanges::clean}},
        {"another branch checked out",
         [&](const std::string& dir) {
             // Both branches point at the same commit, so the later checkout moves HEAD without
             // touching a tracked file.
             sandbox.git(dir, {"branch", "next"});
         },
         [&](const std::string& dir) {
             sandbox.git(dir, {"checkout", "-q", "next"});
         },
         {"main", TreeChanges::clean},
         {"next", TreeChanges::clean}},
        {"a commit on the branch",
         [&](const std::string& dir) {
             sandbox.git(dir, {"checkout", "-q", "-b", "topic"});
             // Topic starts on the same commit as main, hence 0 and 0. One commit on topic then
             // makes it 1 ahead.
             sandbox.git(dir, {"branch", "-q", "--set-upstream-to=main"});
         },
         [&](const std::string& dir) { commit_file(dir, "topic.txt"); },
         {"topic", TreeChanges::clean, false, "main", 0, 0},
         {"topic", TreeChanges::clean, false, "main", 1, 0}},
        {"the upstream moves",
         [&](const std::string& dir) {
             sandbox.git(dir, {"checkout", "-q", "-b", "topic"});
             sandbox.git(dir, {"branch", "-q", "--set-upstream-to=main"});
         },
         [&](const std::string& dir) {
             // Main gains a commit and topic is checked out again, so HEAD ends where it began.
             // Only the upstream ref has moved, and the count must go from 0 to 1 behind.
             sandbox.git(dir, {"checkout", "-q", "main"});
             commit_file(dir, "upstream.txt");
             sandbox.git(dir, {"checkout", "-q", "topic"});
         },
         {"topic", TreeChanges::clean, false, "main", 0, 0},
         {"topic", TreeChanges::clean, false, "main", 0, 1}},
        {"refs packed",
         [&](const std::string& dir) {
             sandbox.git(dir, {"branch", "-q", "side"});
         },
         [&](const std::string& dir) {
             // Packing moves the branches from files of their own into packed-refs, so side has to
             // be found there after the checkout.
             sandbox.git(dir, {"pack-refs", "--all"});
             sandbox.git(dir, {"checkout", "-q", "side"});
         },
         {"main", TreeChanges::clean},
         {"side", TreeChanges::clean}},
        {"an ignore rule added to info/exclude",
         [](const std::string& dir) { GitSandbox::write(dir + "/secret.env", "s\n"); },
         [](const std::string& dir) { GitSandbox::write(dir + "/.git/info/exclude", "*.env\n"); },
         {"main", TreeChanges::changed},
         {"main", TreeChanges::clean}},
        {"an ignore rule removed from .gitignore",
         [&](const std::string& dir) {
             // Committed, so that the tree counts as clean while cache.tmp is ignored. Overwriting
             // the rule later brings that file into view.
             GitSandbox::write(dir + "/.gitignore", "*.tmp\n");
             sandbox.git(dir, {"add", ".gitignore"});
             sandbox.git(dir, {"commit", "-q", "-m", "ignore"});
             GitSandbox::write(dir + "/cache.tmp", "t\n");
         },
         [](const std::string& dir) { GitSandbox::write(dir + "/.gitignore", "*.bak\n"); },
         {"main", TreeChanges::clean},
         {"main", TreeChanges::changed}},
    };
    for (const auto& c : cases) {
        // Numbered instead of named after the case, since some names contain a slash. The index
        // comes from the element's address, so the loop must take c by reference; a copy would
        // make the subtraction meaningless.
        const std::string dir = sandbox.repo("cache-" + std::to_string(&c - cases.data()));
        c.setup(dir);
        // One cache serves all three questions of a case and is not shared with the next case.
        GitStatusCache cache;
        expect_state(status_of(dir, cache), c.before, c.name + " (before)");
        // Nothing has changed since the first question, so a remembered answer must equal the
        // computed one.
        expect_state(status_of(dir, cache), c.before, c.name + " (asked again)");
        c.change(dir);
        // Asked through the same cache, so an outdated answer would show here as the old state.
        expect_state(status_of(dir, cache), c.after, c.name + " (after)");
    }
}

TEST(GitStatus, ManyRepositoriesAnsweredInTheOrderAsked) {
    GitSandbox sandbox;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        const std::string dir = sandbox.repo("r" + std::to_string(i));
        // Repositories 0, 3, 6 and 9 get an untracked file. Mixing changed and clean ones lets an
        // answer put in the wrong place show in its changes as well as its path.
        if (i % 3 == 0) GitSandbox::write(dir + "/dirty.txt", "d\n");
        paths.push_back(dir);
    }
    GitStatusCache cache;
    GitStatusOptions options;
    // With fewer workers than repositories, the work may finish in another order than it was asked
    // for.
    options.workers = 4;
    // The second round uses the same cache, so the order must hold for remembered answers too.
    for (int round = 0; round < 2; ++round) {
        const auto states = git_status(paths, cache, options);
        ASSERT_EQ(states.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(states[i].path, paths[i]);
            EXPECT_EQ(states[i].changes, i % 3 == 0 ? TreeChanges::changed : TreeChanges::clean)
                << i;
        }
    }
}

TEST(GitStatusCommand, AnswersJsonFromAWorkerAndChecksItsArguments) {
    GitSandbox sandbox;
    const std::string dir = sandbox.repo("cmd");
    sandbox.git(dir, {"checkout", "-q", "-b", "topic"});
    sandbox.git(dir, {"branch", "-q", "--set-upstream-to=main"});
    CommandTable table = testing::page_commands();
    const Command* command = table.find("git_status");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->blocking);

    // The second path does not exist and must be left out without failing the call, so one entry
    // comes back for two paths.
    auto answer = table.invoke("git_status", json{{"paths", {dir, sandbox / "nothing"}}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    // When the checked-out commit was made: a moment ago, in milliseconds.
    ASSERT_EQ(answer->size(), 1u);
    // Checked on its own and then erased, because its value differs on every run and the rest is
    // compared exactly.
    const json last_commit = (*answer)[0]["lastCommit"];
    ASSERT_TRUE(last_commit.is_number_integer()) << answer->dump();
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Allows one second above the present and ten minutes below it. A value in seconds would be
    // about a thousand times too small and fail the lower bound.
    EXPECT_LE(last_commit.get<std::int64_t>(), now_ms + 1000);
    EXPECT_GE(last_commit.get<std::int64_t>(), now_ms - 600000);
    (*answer)[0].erase("lastCommit");
    // Compares the whole array, so an extra or missing key fails too. The path is pasted into the
    // JSON text unescaped, so it must not contain quotes or backslashes.
    EXPECT_EQ(answer.value(),
              json::parse(R"([{"path":")" + dir +
                          R"(","branch":"topic","detached":false,"changes":"clean",)"
                          R"("upstream":"main","ahead":0,"behind":0}])"));
    // Without an upstream the counts are null and not 0, so the reader can tell "nothing to
    // compare with" from "level with the upstream".
    auto plain = table.invoke("git_status", json{{"paths", {sandbox.repo("plain")}}});
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.value()[0]["upstream"].is_null());
    EXPECT_TRUE(plain.value()[0]["ahead"].is_null());

    // A missing key and a value of the wrong type each have their own message. Both texts are
    // compared in full, so any change of wording has to be made here as well.
    auto missing = table.invoke("git_status", json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "invalid args `paths` for command `git_status`: command git_status missing required "
              "key paths");
    auto wrong = table.invoke("git_status", json{{"paths", "/"}});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(),
              "invalid args `paths` for command `git_status`: invalid type: string \"/\", expected "
              "a sequence");
}

}  // namespace
}  // namespace orvik
