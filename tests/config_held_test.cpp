// The held configuration: what the core keeps between calls must never hide
// a change to the file, a damaged file, or half of a write; and the files
// around it (links, FIFOs, leftovers of killed saves) are handled with care.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/config/defaults.hpp"
#include "lib/config/location.hpp"
#include "lib/config/merge.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/reclaimer.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"
#include "mcp/tools.hpp"
#include "page/command_table.hpp"
#include "page/config_window.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;
using testing::exists;
using testing::read_file;
using testing::write_file;

// Pastes the title into the JSON unescaped, so it must hold no quotes or backslashes. Titles of
// equal length give documents of equal size, which the in-place rewrites depend on.
std::string document_with_title(const std::string& title) {
    return R"({"projects": [{"id": "p", "title": ")" + title + R"(", "path": "/p"}]})";
}

// Turns a read error into text instead of failing, so a comparison against an expected title
// prints the reason when the file did not read.
std::string title_now(const std::string& path) {
    auto config = read_config(path);
    if (!config) return "error: " + config.error();
    return config.value()->projects.empty() ? "" : config.value()->projects[0].title;
}

// Writes in place, keeping the inode (and here the size).
void rewrite_in_place(const std::string& path, const std::string& text) {
    // "r+" opens without truncating. A text shorter than the old one would leave the old tail
    // behind, so callers pass one of the same length.
    FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Memory is given back once calls have stopped for a second by the clock:
// the snapshots a last call retires wake the reclaimer at once, and a trim
// then would come before that call had let go of anything.
std::atomic<std::int64_t> quiet_after_ns{0};
// Zero means that no quiet moment has been recorded yet. The test resets it, and the callback
// fills it at most once after that.
std::atomic<std::int64_t> first_quiet_ns{0};

// A monotonic clock, so an adjustment of the system time cannot stretch or shorten the measured
// second.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(Reclaimer, MemoryIsGivenBackOnlyASecondAfterTheLastCall) {
    // The callback stays registered after the test ends, so a repeated run in one process must not
    // add a second one. For the same reason it touches only globals, not locals of the test.
    static std::once_flag registered;
    std::call_once(registered, [] {
        on_quiet([] {
            const std::int64_t now = steady_ns();
            std::int64_t none = 0;
            // The exchange succeeds only while the value is still zero, so the first quiet moment
            // is kept and later ones cannot overwrite it. Moments up to the noted last call are
            // ignored.
            if (now > quiet_after_ns.load()) first_quiet_ns.compare_exchange_strong(none, now);
        });
    });
    first_quiet_ns = 0;
    note_config_activity();
    const std::int64_t last_call = steady_ns();
    // Set only after the activity has been noted, so the callback measures against the same
    // instant as the final check.
    quiet_after_ns = last_call;
    // The call's snapshots are retired right after it, each a wake.
    for (int i = 0; i < 3; ++i) {
        // Dropping the only reference retires the snapshot at once. Three rounds of 20 ms put all
        // the wakes within roughly the first 60 ms, far inside the second that must pass.
        make_snapshot(AppConfig{}).reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ten seconds bound the wait, so a callback that never comes ends in a failure and not in a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (first_quiet_ns.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(first_quiet_ns.load(), 0) << "the heap was never given back";
    // Only the lower bound is strict. A trim triggered by one of the wakes, say 40 ms after the
    // call, would be recorded first and fail here.
    EXPECT_GE(first_quiet_ns.load() - last_call, 1'000'000'000);
}

TEST(HeldConfig, AChangeBehindTheCoresBackIsSeenByTheNextCall) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& text)> change;
    };
    // Each change hides from a different shortcut. The first keeps inode and size, the second
    // brings a new inode, and the third keeps inode and size while its modification time goes
    // backwards, which a test for "newer than the held copy" would miss.
    const std::vector<Case> cases = {
        {"same size, rewritten in place", rewrite_in_place},
        {"replaced by a rename",
         [](const std::string& path, const std::string& text) {
             write_file(path + ".new", text);
             std::filesystem::rename(path + ".new", path);
         }},
        {"rewritten, then touched with an older time",
         [](const std::string& path, const std::string& text) {
             struct stat before {};
             ::stat(path.c_str(), &before);
             rewrite_in_place(path, text);
             // Keeps the access time and moves the modification time back by 3600 seconds, with
             // its nanoseconds set to zero.
             const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec - 3600, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempConfigHome home;
        const std::string path = config_path().value();
        write_file(path, document_with_title("AAAA"));
        // Called twice, so the second answer comes from the held copy.
        ASSERT_EQ(title_now(path), "AAAA");
        ASSERT_EQ(title_now(path), "AAAA");
        // The new title is as long as the old one, so the file size gives no hint of the change.
        c.change(path, document_with_title("BBBB"));
        EXPECT_EQ(title_now(path), "BBBB");
        // The same immediately after a write of the core's own.
        AppConfig config = *read_config(path).value();
        config.projects[0].title = "CCCC";
        ASSERT_TRUE(save_config(config).ok());
        ASSERT_EQ(title_now(path), "CCCC");
        // Starts from the text the core itself has just written and swaps four letters for four,
        // so layout and size stay as the core knows them.
        std::string text = read_file(path);
        text.replace(text.find("CCCC"), 4, "DDDD");
        c.change(path, text);
        EXPECT_EQ(title_now(path), "DDDD");
    }
}

TEST(HeldConfig, ADamagedFileGivesItsErrorOnEveryCall) {
    testing::TempConfigHome home;
    const std::string path = config_path().value();
    write_file(path, document_with_title("Good"));
    ASSERT_EQ(title_now(path), "Good");
    // Only the type of `path` is wrong; the JSON itself is well formed. Counting columns from 1,
    // the 7 stands at 52 and the reported 53 is the brace right after it.
    write_file(path, R"({"projects": [{"id": "p", "title": "Good", "path": 7}]})");
    const std::string expected = "invalid type: integer `7`, expected a string at line 1 column 53";
    // Repeats the calls because a first failure must not make later ones fall back to the good
    // copy read before. read_config gives the bare text, and load_config puts its own prefix
    // before the same text.
    for (int call = 0; call < 3; ++call) {
        auto read = read_config(path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), expected);
        auto loaded = load_config();
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), "配置文件解析失败: " + expected);
    }
    // The error must not be held either: once the file reads again, the next call has to answer
    // from it.
    write_file(path, document_with_title("Mended"));
    EXPECT_EQ(title_now(path), "Mended");
}

// Each write changes a project's title and description together: a reader
// must see both or neither.
TEST(HeldConfig, ReadersDuringAStreamOfWritesNeverSeeHalfAWrite) {
    testing::TempConfigHome home;
    testing::ScopedEnv user_home("HOME", std::string("/home/u"));
    const auto app = mcp::default_app_handle();
    // Title and description start out equal, and each later write keeps them equal, so any
    // difference a reader sees is a mix of two writes.
    ASSERT_TRUE(mcp::call_tool(app, "create_project",
                               {{"path", "/p"}, {"title", "0"}, {"description", "0"}})
                    .ok());

    std::atomic<bool> done{false};
    // Counts failed calls as well as mismatched pairs: a reader must not get an error from a file
    // that is just being replaced.
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // A write may land between the list and the detail call. That does no harm,
                // because the comparison below uses two members of one single answer.
                auto listed = mcp::call_tool(app, "list_projects", json::object());
                if (!listed.ok()) {
                    ++torn;
                    continue;
                }
                const json& project = listed.value()["structuredContent"]["projects"][0];
                auto detail = mcp::call_tool(app, "get_project", {{"id", project["id"]}});
                if (!detail.ok()) {
                    ++torn;
                    continue;
                }
                const json& view = detail.value()["structuredContent"];
                if (view["name"] != view["description"]) ++torn;
                // Counts completed comparisons. Without the check that it ends above zero, readers
                // that never got a turn would let the test pass.
                ++reads;
            }
        });
    }
    const std::string id = mcp::call_tool(app, "list_projects", json::object())
                               .value()["structuredContent"]["projects"][0]["id"];
    for (int i = 1; i <= 60; ++i) {
        // Two members in one write: a reader sees both or neither.
        auto written = mcp::call_tool(
            app, "update_project",
            {{"id", id}, {"title", std::to_string(i)}, {"description", std::to_string(i)}});
        ASSERT_TRUE(written.ok()) << written.error();
    }
    done = true;
    // The threads hold references to the counters and to the handle, so they must have ended
    // before the totals are read and these locals go away.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// Falling back to defaults for anything but a missing file would let the next save replace what
// the user has put there. Every kind of obstacle must therefore stop reading and saving alike.
TEST(HeldConfig, OnlyAMissingFileMeansNoConfigurationYet) {
    testing::TempConfigHome home;
    testing::TempDir elsewhere;
    const std::string path = config_path().value();
    struct Case {
        const char* name;
        std::function<void()> make;
        // Compared with `==` below, so this is the whole error text and not just its beginning.
        std::string error_starts;
    };
    const std::vector<Case> cases = {
        {"a link loop",
         [&] {
             // The two links point at each other, so resolving either one never reaches a file.
             std::filesystem::create_symlink(path + ".b", path);
             std::filesystem::create_symlink(path, path + ".b");
         },
         "Too many levels of symbolic links (os error 40)"},
        {"a dangling link",
         [&] { std::filesystem::create_symlink(elsewhere / "gone/orvik.json", path); },
         path + " links to " + elsewhere / "gone/orvik.json" +
             ", which cannot be reached: No such file or directory (os error 2)"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         path + " is not a regular file but a FIFO"},
        {"a folder", [&] { std::filesystem::create_directory(path); },
         "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so whatever the previous one left must go first. remove()
        // takes away a link itself and not its target, and does not mind a path that is absent.
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".b");
        c.make();
        // In a child process: a FIFO that blocked would hang the whole suite.
        const pid_t child = ::fork();
        if (child == 0) {
            auto read = read_config(path);
            auto loaded = load_config();
            auto saved = save_config(default_app_config());
            auto tool =
                mcp::call_tool(mcp::default_app_handle(), "create_project", {{"path", "/x"}});
            // All four roads must fail with the same text: the bare read, the load, the save and
            // an agent's tool. The child can report only through its exit status, so the texts go
            // to stderr when something differs.
            const bool right = !read.ok() && read.error() == c.error_starts && !loaded.ok() &&
                               loaded.error() == c.error_starts && !saved.ok() &&
                               saved.error() == c.error_starts && !tool.ok() &&
                               tool.error() == c.error_starts;
            if (!right) {
                std::fprintf(stderr, "read: %s\nsave: %s\n",
                             read.ok() ? "ok" : read.error().c_str(),
                             saved.ok() ? "ok" : saved.error().c_str());
            }
            ::_exit(right ? 0 : 1);
        }
        int status = 0;
        // Polls up to 500 times with 10 ms between, about five seconds in all. With WNOHANG a
        // return of 0 means that the child is still running.
        for (int waited = 0; waited < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If the loop has already reaped the child, this call returns -1, not 0, and leaves the
        // collected status alone. A 0 here means the child is still stuck after the whole wait.
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the store blocked on " << c.name;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Nothing replaced what stands at the path.
        struct stat info {};
        // lstat looks at the entry itself. With stat, the dangling link and the link loop would
        // give an error instead of showing that the link is still there.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
}

TEST(HeldConfig, AWriterRemovesLeftoversOfKilledSavesOnly) {
    testing::TempConfigHome home;
    // Creates the folder and a first document, so the files planted below have a place to stand.
    ASSERT_TRUE(save_config(default_app_config()).ok());
    // A process that has ended, and one that still runs.
    const pid_t ended = ::fork();
    // The parent must also reap this child. Until then it stays a zombie whose process id still
    // counts as taken, and its leftover would look as if it belonged to a live writer.
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // Sleeps until it is killed at the end, so its process id stays in use during the save.
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string dir = home.config_dir();
    // The number after `tmp-` is the writer's process id, and it alone decides the file's fate:
    // the first name belongs to an ended process, the second to a running one, and the third holds
    // no number.
    write_file(dir + "/.orvik.json.tmp-" + std::to_string(ended) + "-3", "cut sh");
    write_file(dir + "/.orvik.json.tmp-" + std::to_string(running) + "-1", "in use");
    write_file(dir + "/.orvik.json.tmp-notapid", "left alone");
    ASSERT_TRUE(save_config(default_app_config()).ok());
    // Only the ended process's file has gone. The lock file stays after a save and is part of the
    // expected listing.
    EXPECT_EQ(testing::list_dir(dir), ".orvik.json.lock .orvik.json.tmp-" +
                                          std::to_string(running) +
                                          "-1 .orvik.json.tmp-notapid orvik.json");
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

// Two processes, each reading, changing and writing through the store at
// once: the advisory lock keeps every write.
TEST(HeldConfig, WritersInTwoProcessesLoseNothing) {
    testing::TempConfigHome home;
    testing::ScopedEnv user_home("HOME", std::string("/home/u"));
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto app = mcp::default_app_handle();
            for (int i = 0; i < kEach; ++i) {
                // The process number keeps the names apart, for example "0-39" and "1-39", so
                // every created project has a path of its own.
                const std::string name = std::to_string(process) + "-" + std::to_string(i);
                // A refused call ends the child with status 1, which the parent sees below.
                // Otherwise a failed write would look like a lost one.
                if (!mcp::call_tool(app, "create_project", {{"path", "/p/" + name}}).ok())
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto loaded = load_config();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // Two times 40 makes 80. If one process wrote back a document it had read before the other's
    // write, that project would be missing and the count lower.
    EXPECT_EQ(loaded->projects.size(), 2u * kEach);
}

// A writer killed at any moment of a save (an agent's or the window's) leaves
// a file that reads, with every write that was acknowledged before the kill.
TEST(HeldConfig, KillsAtRandomMomentsOfSavesLoseNoAcknowledgedWrite) {
    testing::TempConfigHome home;
    testing::ScopedEnv user_home("HOME", std::string("/home/u"));
    // The fixed seed repeats the sequence of random numbers. Where the kills land still varies,
    // because the delays also depend on the measured round and on scheduling.
    std::mt19937 random(20261215);
    // Holds titles, not ids, of writes that had returned successfully before their writer reported
    // them.
    std::set<std::string> acknowledged;
    constexpr int kKills = 120;
    // Kills land at random moments of the writers' work, so they are timed
    // by what one round of both roads (an agent's write, the window's load and
    // save) takes on this machine and build: a sanitizer build is several
    // times slower than an optimised one.
    const auto round_started = std::chrono::steady_clock::now();
    {
        // This round does real work as well: it stores the project "first", which must outlive all
        // the kills like any other acknowledged write.
        CommandTable table = testing::page_commands();
        ASSERT_TRUE(mcp::call_tool(mcp::default_app_handle(), "create_project",
                                   {{"path", "/k/first"}, {"title", "first"}})
                        .ok());
        auto page = table.invoke("load_config", json::object());
        ASSERT_TRUE(page.ok());
        ASSERT_TRUE(table.invoke("save_config", {{"config", page.value()}}).ok());
        acknowledged.insert("first");
    }
    // At least 1000 microseconds, so the divisions and the modulus below keep a useful range. With
    // that minimum the delays run from 250 to 6249 microseconds.
    const auto round_us =
        std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - round_started)
                                 .count());
    // A loaded machine acknowledges fewer writes per kill; it gets more kills
    // (up to four times as many) rather than a weaker check.
    int kill = 0;
    // Runs at least 120 kills. While no more than 120 writes are acknowledged it goes on, but
    // stops at 480, so the loop ends even on a machine where hardly a write gets through.
    for (; kill < kKills ||
           (acknowledged.size() <= static_cast<std::size_t>(kKills) && kill < 4 * kKills);
         ++kill) {
        // A fresh pipe for each writer carries the acknowledgements. They survive the kill,
        // because what was written stays in the pipe until the parent reads it.
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            CommandTable table = testing::page_commands();
            const auto app = mcp::default_app_handle();
            for (int i = 0;; ++i) {
                // The kill number makes the name unique over the whole run: the fourth write of
                // the writer for kill 7 is "7-3".
                const std::string id = std::to_string(kill) + "-" + std::to_string(i);
                bool done;
                // Even numbers take the agent's road and odd ones the window's, so a kill can hit
                // either and each builds on what the other wrote.
                if (i % 2 == 0) {
                    done =
                        mcp::call_tool(app, "create_project", {{"path", "/k/" + id}, {"title", id}})
                            .ok();
                } else {
                    // The window's road: load, change the whole document, save it.
                    auto page = table.invoke("load_config", json::object());
                    if (!page.ok()) ::_exit(1);
                    page.value()["projects"].push_back(
                        {{"id", id}, {"title", id}, {"path", "/w/" + id}});
                    done = table.invoke("save_config", {{"config", page.value()}}).ok();
                }
                // The parent expects death by signal, so any ordinary exit, such as this one after
                // a refused write, makes it stop the test.
                if (!done) ::_exit(1);
                const std::string line = id + "\n";
                // Reported only after the save has returned. A kill between the two leaves a
                // project that is stored but not acknowledged, which is allowed; the reverse is
                // not. A line this short goes into the pipe whole or not at all, so no id arrives
                // cut.
                if (::write(channel[1], line.data(), line.size()) < 0) ::_exit(1);
            }
        }
        ::close(channel[1]);
        // From a quarter of a round (often before the first save lands) to
        // about six rounds after the writer starts.
        std::this_thread::sleep_for(
            std::chrono::microseconds(round_us / 4 + random() % (6 * round_us)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before its kill";
        // The loop below ends at end of file. That comes only because the parent has closed its
        // own writing end and the child's went with the child; with either still open the read
        // would wait forever.
        std::string received;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
        ::close(channel[0]);
        std::istringstream lines(received);
        for (std::string id; std::getline(lines, id);) acknowledged.insert(id);
    }
    auto loaded = load_config();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // Compares by title because both roads set it to the acknowledged name, while the id of a
    // project made by the agent's tool is not chosen here.
    std::set<std::string> stored;
    for (const auto& p : loaded->projects) stored.insert(p.title);
    std::vector<std::string> lost;
    // Goes one way only: projects in the file that were never acknowledged are not an error.
    for (const auto& id : acknowledged) {
        if (!stored.count(id)) lost.push_back(id);
    }
    // The message is built only when the check fails, so `lost[0]` is not touched while the list
    // is empty.
    EXPECT_TRUE(lost.empty()) << lost.size() << " acknowledged writes lost, first " << lost[0];
    // Guards against an empty success: with few acknowledged writes there would be little that
    // could have been lost.
    EXPECT_GT(acknowledged.size(), static_cast<std::size_t>(kKills));
    std::printf("%zu acknowledged writes across %d kills, %zu lost\n", acknowledged.size(), kill,
                lost.size());
    // The next writer clears what the killed ones left behind.
    ASSERT_TRUE(save_config(loaded.value()).ok());
    EXPECT_EQ(testing::list_dir(home.config_dir()), ".orvik.json.lock orvik.json");
}

// Runs `check` in a child with a mount namespace of its own, where `prepare`
// may mount over the configuration folder. Skips where namespaces are not
// allowed (an unprivileged run).
void in_own_mounts(const std::function<void()>& prepare, const std::function<bool()>& check) {
    // Carries one byte from the child to the parent: 's' for skipped, 'y' for passed, 'n' for
    // failed. Test assertions made in the child would not reach the parent's results.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        char verdict = 's';
        // A new namespace alone is not enough: mounts that are shared would still spread to the
        // parent's. Marking the whole tree private first keeps what `prepare` mounts inside the
        // child, and it all goes away when the child ends.
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            prepare();
            verdict = check() ? 'y' : 'n';
        }
        if (::write(ready[1], &verdict, 1) != 1) ::_exit(2);
        ::_exit(0);
    }
    ::close(ready[1]);
    // Stays 0 if the child dies before it writes. The read then meets end of file, and the last
    // check fails instead of skipping.
    char verdict = 0;
    const ssize_t n = ::read(ready[0], &verdict, 1);
    ::close(ready[0]);
    ::waitpid(child, nullptr, 0);
    // Returns from this helper only, so the caller's loop goes on to its next case.
    if (n == 1 && verdict == 's') GTEST_SKIP() << "no mount namespace for this run";
    EXPECT_EQ(verdict, 'y');
}

TEST(HeldConfig, AWriteThatCannotLandLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> mount_over;
        std::string error;
    };
    // The read-only case takes two mounts, because the flag has no effect on the first bind: the
    // folder is bound onto itself, and that mount is then remounted read-only. Directory
    // permissions would not do, since a privileged run ignores them.
    const std::vector<Case> cases = {
        {"a read-only folder",
         [](const std::string& dir) {
             ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr);
             ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
         },
         "Read-only file system (os error 30)"},
        {"a full disk",
         [](const std::string& dir) {
             // Must be read before the mount, which covers the folder with an empty file system.
             // The document is then written back, so there is something that has to stay
             // unchanged.
             const std::string text = read_file(dir + "/orvik.json");
             ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k");
             write_file(dir + "/orvik.json", text);
             // Whatever room is left, a filler takes.
             FILE* filler = std::fopen((dir + "/filler").c_str(), "w");
             // Flushing after each block brings the error to light at once and not when the file
             // is closed. At 64k there is room for 16 such blocks at most, so the loop ends
             // quickly.
             const std::string block(4096, 'x');
             while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                    std::fflush(filler) == 0) {
             }
             std::fclose(filler);
         },
         "No space left on device (os error 28)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempConfigHome home;
        testing::ScopedEnv user_home("HOME", std::string("/home/u"));
        AppConfig config = default_app_config();
        for (int i = 0; i < 40; ++i) {
            // Fills the members by position, so a member added to or moved within Project shifts
            // what these values mean.
            config.projects.push_back(
                Project{"p" + std::to_string(i), "P", "", "/p", "", {}, {}, {}, {}, {}, {}});
        }
        ASSERT_TRUE(save_config(config).ok());
        const std::string dir = home.config_dir();
        in_own_mounts(
            [&] { c.mount_over(dir); },
            [&] {
                // Read inside the child after the mounting, so it is the file on the mounted
                // folder that is compared later.
                const std::string before = read_file(dir + "/orvik.json");
                auto tool =
                    mcp::call_tool(mcp::default_app_handle(), "create_project", {{"path", "/new"}});
                AppConfig more = config;
                // Copies the first project until there are 200, so this save also has a much
                // longer document to write than the one on disk.
                more.projects.resize(200, config.projects[0]);
                auto saved = save_config(more);
                bool leftovers = false;
                for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                    // rfind with position 0 matches only at the start of the name. A save that
                    // fails must take its own temporary file away, or a full disk would stay
                    // fuller with each attempt.
                    if (entry.path().filename().string().rfind(".orvik.json.tmp-", 0) == 0) {
                        leftovers = true;
                    }
                }
                const bool right = !tool.ok() && tool.error() == c.error && !saved.ok() &&
                                   saved.error() == c.error &&
                                   read_file(dir + "/orvik.json") == before && !leftovers;
                if (!right) {
                    std::fprintf(stderr, "tool: %s\nsave: %s\n",
                                 tool.ok() ? "ok" : tool.error().c_str(),
                                 saved.ok() ? "ok" : saved.error().c_str());
                }
                return right;
            });
    }
}

// --- the window's saves

AppConfig page_form(const std::string& text) {
    // Builds the typed configuration from JSON text as the page would send it. Text that does not
    // read has no value to return, so callers pass only valid documents.
    return read_app_config_value(json::parse(text)).value();
}

// Puts a window and an agent on one configuration home. The members are built in the order they
// are declared: the home and HOME come before the window and the agent, and `events_` before the
// window whose callback appends to it. Moving one changes what the others find when they are
// built.
class WindowSaves : public ::testing::Test {
protected:
    WindowSaves()
        : user_home_("HOME", std::string("/home/u")),
          window_([this](const std::string& event, const json&) { events_.push_back(event); }) {}

    // Goes through the window and not straight to the file, because the window's later save has to
    // know which version the page started from.
    AppConfig load_page() {
        auto text = window_.load();
        EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
        return page_form(text.value());
    }

    // Reads the stored file and not the window's view, so it shows what a save really left there.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        const AppConfig config = load_config().value();
        for (const auto& p : config.projects) out.push_back(p.title);
        return out;
    }

    testing::TempConfigHome home_;
    testing::ScopedEnv user_home_;
    std::vector<std::string> events_;
    WindowConfig window_;
    mcp::AppHandle agent_ = mcp::default_app_handle();
};

// The page's version of a project both sides changed wins, as it always
// has; the save names it so that the user can look.
TEST_F(WindowSaves, ASaveOverAnAgentsChangeToTheSameProjectNamesIt) {
    ASSERT_TRUE(
        mcp::call_tool(agent_, "create_project", {{"path", "/a"}, {"title", "Alpha"}}).ok());
    ASSERT_TRUE(mcp::call_tool(agent_, "create_project", {{"path", "/b"}, {"title", "Beta"}}).ok());
    AppConfig page = load_page();
    ASSERT_TRUE(mcp::call_tool(agent_, "update_project",
                               {{"projectName", "Alpha"}, {"description", "by the agent"}})
                    .ok());
    ASSERT_TRUE(mcp::call_tool(agent_, "update_project",
                               {{"projectName", "Beta"}, {"description", "by the agent"}})
                    .ok());
    // The agent has changed both projects, but the page touches only Alpha. That makes Alpha the
    // one conflict, while Beta simply keeps the agent's description.
    page.projects[0].description = "by the page";
    auto saved = window_.save(page);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved.value()[0].id, page.projects[0].id);
    EXPECT_EQ(saved.value()[0].title, "Alpha");
    const AppConfig stored = load_config().value();
    EXPECT_EQ(stored.projects[0].description, "by the page");
    EXPECT_EQ(stored.projects[1].description, "by the agent");
    // Without another writer, nothing is named.
    AppConfig again = load_page();
    // The page has just loaded the current file, so this change meets no other writer's and is not
    // named, although it is a real change.
    again.projects[1].title = "Beta 2";
    auto quiet = window_.save(again);
    ASSERT_TRUE(quiet.ok());
    EXPECT_TRUE(quiet->empty());
}

TEST_F(WindowSaves, AnAgentsWriteBetweenLoadAndSaveSurvivesThePagesChange) {
    ASSERT_TRUE(mcp::call_tool(agent_, "create_project", {{"path", "/a"}}).ok());
    AppConfig page = load_page();
    // Given no title, the project takes one from the last part of its path, which is the "agent"
    // expected below.
    ASSERT_TRUE(mcp::call_tool(agent_, "create_project", {{"path", "/agent"}}).ok());
    page.projects[0].title = "renamed by the page";
    page.appearance.color_mode = "dark";
    ASSERT_TRUE(window_.save(page).ok());
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed by the page", "agent"}));
    EXPECT_EQ(load_config()->appearance.color_mode, "dark");
    // Announced exactly once: the saved file now holds a project the page has not seen, so the
    // page is told to load again.
    EXPECT_EQ(events_, std::vector<std::string>{kConfigUpdatedEvent});

    // A second save before the page has loaded the merge builds on its own
    // last save, so the agent's card stays.
    page.projects[0].description = "again";
    ASSERT_TRUE(window_.save(page).ok());
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed by the page", "agent"}));
}

TEST_F(WindowSaves, AnUnchangedFileIsSavedAsThePageHasIt) {
    testing::write_file(
        config_path().value(),
        R"({"projects": [{"id": "p", "title": "P", "path": "/p", "kept": 1}], "v": 2})");
    AppConfig page = load_page();
    // Nobody else has written since the load, so the removal stands and no merge brings the
    // project back.
    page.projects.clear();
    ASSERT_TRUE(window_.save(page).ok());
    AppConfig expected = page;
    // The page's form does not carry `v`, so the expected document gets it added by hand. `kept`
    // is not expected, because it belonged to the project that was removed.
    expected.unknown.root = {{"v", 2}};
    EXPECT_EQ(read_file(config_path().value()), write_app_config(expected));
    EXPECT_TRUE(events_.empty());
}

TEST_F(WindowSaves, UnknownMembersSurviveAgentWritesAndWindowSaves) {
    testing::write_file(config_path().value(), R"({"projects": [
  {"id": "p", "title": "P", "path": "/p", "presets": [{"id": "s", "name": "S", "command": "c", "shell": "zsh"}], "starred": true}],
  "categories": [{"id": "c", "name": "C", "colour": "red"}], "future": {"a": [1]}})");
    // The agent's write comes first, so the members must survive being read and written by one
    // road before the other takes its turn.
    ASSERT_TRUE(mcp::call_tool(agent_, "update_project", {{"id", "p"}, {"title", "P2"}}).ok());
    AppConfig page = load_page();
    page.categories[0].name = "C2";
    ASSERT_TRUE(window_.save(page).ok());
    const std::string text = read_file(config_path().value());
    // One unknown member from each level: a preset, a project, a category and the document itself.
    for (const char* kept :
         {"\"shell\": \"zsh\"", "\"starred\": true", "\"colour\": \"red\"", "\"future\""}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    }
    EXPECT_NE(text.find("\"title\": \"P2\""), std::string::npos);
    EXPECT_NE(text.find("\"name\": \"C2\""), std::string::npos);
    // The page is never shown these members, so it cannot send them back. The save has to restore
    // them from what the window knows of the file.
    EXPECT_EQ(window_.load().value().find("starred"), std::string::npos);
}

// The page's save is held to the limits the agent tools keep to: a text
// beyond its limit, a NUL or too many presets is refused, naming where it
// is, and nothing is written.
TEST_F(WindowSaves, ASaveBeyondTheLimitsIsRefusedNamingTheValue) {
    ASSERT_TRUE(mcp::call_tool(agent_, "create_project", {{"path", "/a"}, {"title", "A"}}).ok());
    const std::string before = read_file(config_path().value());
    // Built with a length, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> change;
        std::string problem;
    };
    // Each oversized value is one past its limit, such as 501 characters against 500, or a slash
    // plus 4096 letters, 4097 bytes, against 4096. The errors use the names of the JSON document,
    // so `presets` appears as `launchPresets`. The cases index the first preset and the second
    // category, which must therefore exist in a fresh configuration.
    const std::vector<Case> cases = {
        {"title", [](AppConfig& c) { c.projects[0].title = std::string(501, 't'); },
         "projects[0].title is longer than 500 characters"},
        {"description", [](AppConfig& c) { c.projects[0].description = std::string(10'001, 'd'); },
         "projects[0].description is longer than 10000 characters"},
        {"path", [](AppConfig& c) { c.projects[0].path = "/" + std::string(4096, 'p'); },
         "projects[0].path is longer than 4096 bytes"},
        {"preset command",
         [](AppConfig& c) { c.projects[0].presets[0].command = std::string(65'537, 'c'); },
         "projects[0].launchPresets[0].command is longer than 65536 bytes"},
        {"too many presets",
         [](AppConfig& c) { c.projects[0].presets.resize(201, c.projects[0].presets[0]); },
         "projects[0].launchPresets holds more than 200 launch presets"},
        {"NUL in a url", [&](AppConfig& c) { c.projects[0].url = "https://a" + nul; },
         "projects[0].url holds a NUL character"},
        {"category name", [](AppConfig& c) { c.categories[1].name = std::string(501, 'n'); },
         "categories[1].name is longer than 500 characters"},
        {"NUL in an editor argument",
         [&](AppConfig& c) {
             c.editors.push_back({"e", "Ed", "ed", {"{path}", nul}});
         },
         "editors[0].args[1] holds a NUL character"},
        {"terminal command", [&](AppConfig& c) { c.terminal.command = "kitty" + nul; },
         "terminal.command holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads again for every case, so a change refused in one does not ride along into the
        // next.
        AppConfig page = load_page();
        c.change(page);
        const auto saved = window_.save(page);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), "Not saved: " + c.problem);
        EXPECT_EQ(saved.failure().code, "saveFailed");
        EXPECT_EQ(read_file(config_path().value()), before);
    }
    // At the limits: saved.
    AppConfig page = load_page();
    // The limits are inclusive: exactly 500 characters and exactly 200 presets still pass.
    page.projects[0].title = std::string(500, 't');
    page.projects[0].presets.resize(200, page.projects[0].presets[0]);
    EXPECT_TRUE(window_.save(page).ok());
}

// The two settings objects keep hand-added members like every record does,
// whichever writer comes next: an agent's tool, a window save that changed
// them, one that merged onto another writer's change, one that did not.
TEST_F(WindowSaves, UnknownMembersOfTheTerminalAndAppearanceSurviveEveryWriter) {
    const std::string text = R"({"projects": [],
  "terminal": {"kind": "custom", "command": "kitty", "fontSize": 13},
  "appearance": {"colorMode": "dark", "accent": {"by": "hand"}}})";
    struct Writer {
        const char* name;
        std::function<void()> write;
    };
    // In the last writer the agent adds a category between the page's load and its save, which
    // forces the save to merge instead of writing the page's version as it is.
    const std::vector<Writer> writers = {
        {"agent tool",
         [&] {
             ASSERT_TRUE(mcp::call_tool(agent_, "create_category", {{"name", "New"}}).ok());
         }},
        {"window save changing them",
         [&] {
             AppConfig page = load_page();
             page.terminal.command = "alacritty";
             page.appearance.color_mode = "light";
             ASSERT_TRUE(window_.save(page).ok());
         }},
        {"window save merging",
         [&] {
             AppConfig page = load_page();
             ASSERT_TRUE(mcp::call_tool(agent_, "create_category", {{"name", "Other"}}).ok());
             page.appearance.language = "en";
             ASSERT_TRUE(window_.save(page).ok());
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Puts the same text back for each writer, so none profits from what the one before has
        // kept.
        testing::write_file(config_path().value(), text);
        writer.write();
        const std::string written = read_file(config_path().value());
        for (const char* kept : {"\"fontSize\": 13", "\"accent\": {"}) {
            EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
        }
        // Still after the known members of their own object.
        EXPECT_LT(written.find("\"command\": "), written.find("\"fontSize\""));
        // `language` is not in the starting text, so the writer must add it itself. If it were
        // absent, find would return npos, the largest value, and the comparison would fail.
        EXPECT_LT(written.find("\"language\""), written.find("\"accent\""));
        // The searched text closes the last object and the document, so `accent` must still lie
        // inside that object and not after it.
        EXPECT_LT(written.find("\"accent\""), written.find("\n  }\n}"));
    }
}

TEST(ConfigMerge, ThePagesChangesGoOntoTheCurrentFile) {
    // A three-way merge: `base` is what the page loaded, `page` what it wants to save, and
    // `current` what the file holds by now. A side has changed something only if it differs from
    // `base`.
    const AppConfig base = page_form(R"({"projects": [
        {"id": "a", "title": "A", "path": "/a"}, {"id": "b", "title": "B", "path": "/b"},
        {"id": "c", "title": "C", "path": "/c"}, {"id": "d", "title": "D", "path": "/d"}],
        "categories": [{"id": "k", "name": "K"}], "editors": []})");
    // The page: renamed a, removed b, moved d first, added p; and an editor.
    const AppConfig page = page_form(R"({"projects": [
        {"id": "d", "title": "D", "path": "/d"}, {"id": "a", "title": "A by page", "path": "/a"},
        {"id": "c", "title": "C", "path": "/c"}, {"id": "p", "title": "P", "path": "/p"}],
        "categories": [{"id": "k", "name": "K"}],
        "editors": [{"id": "e", "name": "E", "command": "e"}]})");
    // The other side: renamed a and c, removed d, added o; a new category.
    const AppConfig current = page_form(R"({"projects": [
        {"id": "a", "title": "A by agent", "path": "/a"}, {"id": "b", "title": "B", "path": "/b"},
        {"id": "c", "title": "C by agent", "path": "/c"}, {"id": "o", "title": "O", "path": "/o"}],
        "categories": [{"id": "k", "name": "K"}, {"id": "n", "name": "N"}], "editors": [],
        "appearance": {"colorMode": "dark"}})");
    std::vector<std::string> overridden;
    const AppConfig merged = merge_page_changes(base, page, current, &overridden);
    // Only a lost the other side's change; p is new and c the page left alone.
    EXPECT_EQ(overridden, std::vector<std::string>{"a"});
    // The page's order leads and the other side's addition follows: d, a, c, p loses d and then
    // gains O at the end. b is gone because the page removed it and the other side had left it as
    // it was.
    std::vector<std::string> titles;
    for (const auto& p : merged.projects) titles.push_back(p.title);
    // d: unchanged by the page, removed by the agent: gone. a: both changed: the page's.
    EXPECT_EQ(titles, (std::vector<std::string>{"A by page", "C by agent", "P", "O"}));
    // k is known to both sides and appears once; n comes from the other side alone.
    ASSERT_EQ(merged.categories.size(), 2u);
    EXPECT_EQ(merged.categories[1].id, "n");
    ASSERT_EQ(merged.editors.size(), 1u);
    // The page left the appearance as it was in `base`, so the other side's choice stands.
    EXPECT_EQ(merged.appearance.color_mode, "dark");
}

}  // namespace
}  // namespace orvik
