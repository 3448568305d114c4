#include "lib/runs/run_manager.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "lib/base/events.hpp"
#include "lib/config/location.hpp"
#include "lib/runs/output_ring.hpp"
#include "lib/runs/run_catalogue.hpp"
#include "lib/runs/run_logs.hpp"
#include "mcp/run_tools.hpp"
#include "test_support.hpp"

namespace orvik::runs {

using namespace std::chrono_literals;

// Polls condition every 10 ms until it holds or limit has passed, and tells which. The steady
// clock keeps a change of the wall clock from stretching or shortening the wait.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look, so a condition that came true during the final sleep still counts and a limit
    // of zero still tests once.
    return condition();
}

namespace {

using testing::TempDir;

// gtest builds a new fixture for each test, so no file or log carries over. The managers are
// locals of the test bodies and so end before these folders are removed.
class Runs : public ::testing::Test {
protected:
    RunOptions options() {
        RunOptions given;
        given.log_directory = logs_.path();
        // The time between the polite signal and the kill. It is short to keep the tests quick,
        // and the stop test measures against it.
        given.stop_grace = 400ms;
        return given;
    }

    // The preset is the same throughout; tests vary the command and, where logs are counted per
    // project, the project.
    RunRequest request(const std::string& command, const std::string& project = "p") {
        RunRequest given;
        given.project_id = project;
        given.preset_id = "start";
        given.preset_name = "Start";
        given.folder = folder_.path();
        given.command = command;
        return given;
    }

    // Everything the run printed once it has ended.
    static std::string output_of(RunManager& manager, const std::string& id) {
        // The id must name a run the manager still knows, as the result of find is dereferenced
        // directly.
        EXPECT_TRUE(eventually([&] { return manager.find(id)->state != RunState::running; }));
        std::string text;
        std::uint64_t at = 0;
        // The last bytes may still be on their way from the terminal.
        eventually(
            [&] {
                // Each read goes on from the offset where the one before stopped, so pieces that
                // arrive separately are joined without repeats. A failed read ends the polling.
                auto chunk = manager.read(id, at, 1 << 20);
                if (!chunk) return true;
                text += chunk->text;
                at = chunk->next;
                return at == chunk->total && manager.find(id)->output_bytes == at &&
                       std::filesystem::exists("/proc/self");
            },
            300ms);
        return text;
    }

    TempDir folder_;
    TempDir logs_;
};

TEST_F(Runs, ARunsStateOutputAndEndAreFollowed) {
    RunManager manager(options());
    struct Case {
        const char* command;
        RunState state;
        int exit_code;
        int signal;
        const char* printed;
    };
    // The terminal turns a line feed into carriage return and line feed, so a printed "hello\n" is
    // expected as "hello\r\n". Exit 3 gives exited, code 3 and signal 0; a shell that sends itself
    // SIGUSR1 gives killed, code 0 and that signal. An empty expected text matches any output.
    const std::vector<Case> cases = {
        {"printf 'hello\\n'; exit 3", RunState::exited, 3, 0, "hello\r\n"},
        {"echo \"$PWD $TERM\"", RunState::exited, 0, 0, ""},
        {"kill -USR1 $$", RunState::killed, 0, SIGUSR1, ""},
        {"printf 'first\\nsecond\\n'\nprintf 'third\\n'", RunState::exited, 0, 0,
         "first\r\nsecond\r\nthird\r\n"},
    };
    for (const auto& c : cases) {
        auto started = manager.start(request(c.command));
        ASSERT_TRUE(started.ok()) << started.error();
        // Expected even of a command that is over at once: start answers with the state at the
        // start, and the end is learnt through find.
        EXPECT_EQ(started->state, RunState::running);
        const std::string text = output_of(manager, started->id);
        const RunInfo info = *manager.find(started->id);
        EXPECT_EQ(info.state, c.state) << c.command;
        // The end is newer news than the start, whichever reaches a reader first.
        EXPECT_GT(info.revision, started->revision) << c.command;
        EXPECT_EQ(info.exit_code, c.exit_code) << c.command;
        EXPECT_EQ(info.signal, c.signal) << c.command;
        EXPECT_TRUE(info.ended_ms.has_value());
        EXPECT_NE(text.find(c.printed), std::string::npos) << c.command << ": " << text;
    }
    // The folder and the terminal type the command saw.
    const auto where = manager.start(request("echo \"at:$PWD:$TERM\""));
    EXPECT_NE(output_of(manager, where->id).find("at:" + folder_.path() + ":xterm-256color"),
              std::string::npos);
}

TEST_F(Runs, ARunThatCannotStartSaysWhyAndStartsNothing) {
    RunOptions no_shell = options();
    // The folder exists but the file does not, so the system's error 2 has to come back from start
    // itself, not from a run that ends early.
    no_shell.shell = folder_ / "no-such-shell";
    RunManager broken(no_shell);
    auto missing_shell = broken.start(request("true"));
    ASSERT_FALSE(missing_shell.ok());
    EXPECT_EQ(missing_shell.failure().code, "runStartFailed");
    EXPECT_EQ(missing_shell.error(), "无法启动运行: No such file or directory (os error 2)");

    RunManager manager(options());
    RunRequest gone = request("touch started");
    // This folder is never made. Were the command run in its parent instead, it would leave the
    // file "started" there, which the end of the test rules out.
    gone.folder = folder_ / "deleted";
    auto missing_folder = manager.start(gone);
    ASSERT_FALSE(missing_folder.ok());
    EXPECT_EQ(missing_folder.failure().code, "folderMissing");
    // Blanks alone count as an empty command.
    auto empty = manager.start(request("   "));
    EXPECT_EQ(empty.failure().code, "launchCommandEmpty");
    // Failed runs show where the user looks, with the reason in their output.
    const auto runs = manager.list();
    // Both refused calls on this manager left an entry, while the missing shell belongs to the
    // other manager. The missing folder, asked for first, is expected at index 0.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, RunState::failed);
    EXPECT_EQ(runs[0].error_code, "folderMissing");
    // The window words the reason in its own language from the code and this.
    EXPECT_EQ(runs[0].error_detail, gone.folder);
    EXPECT_EQ(runs::run_json(runs[0])["errorDetail"], gone.folder);
    EXPECT_NE(manager.read(runs[0].id, 0, 4096)->text.find("文件夹不存在"), std::string::npos);
    EXPECT_FALSE(testing::exists(folder_ / "started"));
}

// Stopping has two stages: SIGTERM first, then SIGKILL for a run still going when stop_grace has
// passed. The recorded signal tells which of them ended it.
TEST_F(Runs, StopEndsTheGroupAndAChildThatIgnoresTermIsKilled) {
    RunManager manager(options());
    // A pipeline: the whole group ends, not only its first process.
    auto polite = manager.start(request("sleep 100 | cat"));
    ASSERT_TRUE(polite.ok());
    ASSERT_TRUE(manager.stop(polite->id).ok());
    ASSERT_TRUE(eventually([&] { return manager.find(polite->id)->state != RunState::running; }));
    EXPECT_EQ(manager.find(polite->id)->state, RunState::killed);
    EXPECT_EQ(manager.find(polite->id)->signal, SIGTERM);

    auto stubborn =
        manager.start(request("trap '' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(stubborn.ok());
    // Once "ready" is printed the trap is set. A SIGTERM sent earlier could end the shell at the
    // first stage, and the kill would go untested.
    ASSERT_TRUE(eventually([&] {
        return manager.read(stubborn->id, 0, 100)->text.find("ready") != std::string::npos;
    }));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.stop(stubborn->id).ok());
    // stop returns before the run has ended, so the flag is seen as true within the 400 ms of
    // grace and false after the end.
    EXPECT_TRUE(manager.find(stubborn->id)->stopping);
    ASSERT_TRUE(eventually([&] { return manager.find(stubborn->id)->state != RunState::running; }));
    // The bound is the 400 ms of grace less 50 ms of slack; an earlier end would mean the kill did
    // not wait.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 350ms);
    EXPECT_EQ(manager.find(stubborn->id)->signal, SIGKILL);
    EXPECT_FALSE(manager.find(stubborn->id)->stopping);
    // Stopping an ended run does nothing; an unknown one is an error.
    EXPECT_TRUE(manager.stop(stubborn->id).ok());
    EXPECT_EQ(manager.stop("run-none").failure().code, "runNotFound");
}

TEST_F(Runs, RestartStopsAndStartsTheSamePresetAsANewRun) {
    RunManager manager(options());
    auto first = manager.start(request("echo once; sleep 100"));
    ASSERT_TRUE(first.ok());
    // The old run is over by the time restart returns, which is why its state is checked below
    // without polling and the count of running ones is 1, not 2.
    auto second = manager.restart(first->id);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(manager.find(first->id)->state, RunState::killed);
    EXPECT_EQ(second->command, "echo once; sleep 100");
    EXPECT_EQ(manager.running_count(), 1u);
}

TEST_F(Runs, TypedInputReachesTheRunAndCtrlCInterruptsIt) {
    RunManager manager(options());
    auto asking = manager.start(request("read -r line; echo \"got:$line\""));
    ASSERT_TRUE(asking.ok());
    // The Enter key sends a carriage return. The terminal turns it into the line feed that the
    // shell's read is waiting for.
    ASSERT_TRUE(manager.write_input(asking->id, "abc\r").ok());
    EXPECT_NE(output_of(manager, asking->id).find("got:abc"), std::string::npos);

    auto sleeping = manager.start(request("sleep 100"));
    ASSERT_TRUE(sleeping.ok());
    // Leaves the shell time to reach sleep before the interrupt comes.
    std::this_thread::sleep_for(100ms);
    // Byte 3 is Ctrl-C. It is written as plain input, and the terminal turns it into SIGINT for
    // its foreground process group, so this also shows that the run has a working controlling
    // terminal.
    ASSERT_TRUE(manager.write_input(sleeping->id, "\x03").ok());
    ASSERT_TRUE(eventually([&] { return manager.find(sleeping->id)->state != RunState::running; }));
    EXPECT_EQ(manager.find(sleeping->id)->signal, SIGINT);
}

// The run lists its own descriptors. exec replaces the shell with ls, so /proc/self/fd shows what
// the command inherited and not what a shell in between holds.
TEST_F(Runs, NoDescriptorOfOrvikReachesARun) {
    // One left open by mistake (no close-on-exec) must not leak either.
    const int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 0);
    RunManager manager(options());
    // ls opens the listing itself as the lowest free descriptor, 3.
    auto listed = manager.start(request("exec ls -1 /proc/self/fd"));
    ASSERT_TRUE(listed.ok());
    const std::string text = output_of(manager, listed->id);
    ::close(leak);
    std::set<std::string> fds;
    std::size_t start = 0;
    // Splits at the terminal's line ends and ignores anything after the last one. With
    // "0\r\n1\r\n", end is 1 and start moves to 3, then end is 4 and start moves to 6.
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         end = text.find("\r\n", start)) {
        fds.insert(text.substr(start, end - start));
        start = end + 2;
    }
    // Had the descriptor opened above been inherited, a fifth number would appear.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"})) << text;
}

TEST_F(Runs, TheRingKeepsTheLatestOutputAndSaysWhatWasDropped) {
    RunOptions small = options();
    small.ring_bytes = 1024;
    RunManager manager(small);
    auto flood = manager.start(request("head -c 5000 /dev/zero | tr '\\0' 'x'; printf END"));
    ASSERT_TRUE(flood.ok());
    output_of(manager, flood->id);
    const auto info = *manager.find(flood->id);
    // 5000 times x and the three bytes of END: the count covers all output, though the ring holds
    // just 1024 bytes of it.
    EXPECT_EQ(info.output_bytes, 5003u);
    auto all = manager.read(flood->id, 0, 1 << 20);
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(all->dropped);
    // The oldest byte still held is at 5003 - 1024 = 3979, so a read from 0 begins there and
    // reports the gap through dropped.
    EXPECT_EQ(all->from, 5003u - 1024u);
    EXPECT_EQ(all->next, 5003u);
    EXPECT_EQ(all->text.size(), 1024u);
    EXPECT_EQ(all->text.substr(all->text.size() - 3), "END");
    // Reading on from where one stopped drops nothing.
    auto rest = manager.read(flood->id, 5000, 100);
    // Offset 5000 lies within what is held, 3979 to 5002. Asking for 100 bytes where three are
    // left is no error.
    EXPECT_FALSE(rest->dropped);
    EXPECT_EQ(rest->text, "END");
}

// Resident anonymous memory of this process, in kB.
long resident_anonymous_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    }
    return -1;
}

TEST_F(Runs, AForgottenRunGivesItsRingBackAtOnce) {
    RunOptions large = options();
    large.ring_bytes = 8 << 20;
    RunManager manager(large);
    auto flood = manager.start(request("head -c 6000000 /dev/zero | tr '\\0' 'x'"));
    ASSERT_TRUE(flood.ok());
    output_of(manager, flood->id);
    ASSERT_EQ(manager.find(flood->id)->output_bytes, 6000000u);
    const long held = resident_anonymous_kb();
    ASSERT_TRUE(manager.forget(flood->id).ok());
    // Nothing else happens in the manager after this: the ring must not wait for it.
    EXPECT_TRUE(eventually([&] { return resident_anonymous_kb() < held - 4096; }, 2s))
        << "resident " << resident_anonymous_kb() << " kB, " << held << " kB before";
}

TEST_F(Runs, LogsKeepEveryByteUpToTheCapAndTheNewestTwentyPerProject) {
    RunOptions few = options();
    // Limits this low make pruning and cutting show after a handful of short runs.
    few.logs_kept = 3;
    few.log_cap_bytes = 64;
    RunManager manager(few);
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        auto run = manager.start(request("printf 'run " + std::to_string(i) + "\\n'", "proj/1"));
        ASSERT_TRUE(run.ok());
        output_of(manager, run->id);
        paths.push_back(run->log_path);
        std::this_thread::sleep_for(5ms);  // distinct start times
    }
    auto other = manager.start(request("true", "other"));
    output_of(manager, other->id);
    // Five runs with three logs kept leave numbers 2, 3 and 4. The other project's run takes none
    // of their places, because the limit counts per project.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(testing::exists(paths[i])) << paths[i];
    for (int i = 2; i < 5; ++i) {
        ASSERT_TRUE(testing::exists(paths[i])) << paths[i];
        EXPECT_EQ(testing::read_file(paths[i]), "run " + std::to_string(i) + "\r\n");
    }
    EXPECT_TRUE(testing::exists(other->log_path));
    // The project id never becomes a path.
    EXPECT_EQ(std::filesystem::path(paths[4]).parent_path(), logs_.path());
    struct stat info {};
    ASSERT_EQ(::stat(paths[4].c_str(), &info), 0);
    // Mode 0600: other users cannot read what a run printed.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A run still going keeps its log, however many runs of its project come after it.
    auto slow = manager.start(request("printf a; sleep 1; printf b", "proj/1"));
    ASSERT_TRUE(slow.ok());
    // Four more runs exceed the limit of three, so the slow run's log, now the oldest, would be
    // pruned if running ones were not spared.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(5ms);
        auto quick = manager.start(request("true", "proj/1"));
        ASSERT_TRUE(quick.ok());
        output_of(manager, quick->id);
    }
    ASSERT_TRUE(testing::exists(slow->log_path));
    // "b" is printed after the sleep, so the log is compared once the run is over.
    output_of(manager, slow->id);
    EXPECT_EQ(testing::read_file(slow->log_path), "ab");

    auto big = manager.start(request("head -c 200 /dev/zero | tr '\\0' 'y'", "big"));
    output_of(manager, big->id);
    const std::string logged = testing::read_file(big->log_path);
    // The first 64 of the 200 bytes are kept, followed by a note that the log was cut, so the file
    // grows a little beyond the cap.
    EXPECT_EQ(logged.substr(0, 64), std::string(64, 'y'));
    EXPECT_NE(logged.find("[orvik: the log ends here"), std::string::npos);
}

TEST_F(Runs, ManyShortRunsLeaveNoZombie) {
    RunManager manager(options());
    std::vector<std::string> ids;
    // All 40 are started before any is waited for, so that their ends can overlap and several
    // children may need collecting at once.
    for (int i = 0; i < 40; ++i) ids.push_back(manager.start(request("true")).value().id);
    for (const auto& id : ids) {
        ASSERT_TRUE(eventually([&] { return manager.find(id)->state != RunState::running; })) << id;
    }
    // Every child of this process has been collected.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means the process has no children at all. With one still running waitpid would have
    // returned 0, and with a zombie its pid.
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Runs, OutputThatIsNotTextBreaksNothing) {
    RunManager manager(options());
    // The octal escapes print the bytes FF and FE, which never occur in UTF-8, a null byte in
    // mid-text, and E2 82, the first two bytes of a three-byte character.
    auto binary = manager.start(request("printf 'a\\377\\376b\\000c\\342\\202'"));
    const std::string text = output_of(manager, binary->id);
    // Each invalid byte gives a replacement character of its own, EF BF BD in UTF-8. The literal
    // is split before the b, which would otherwise be read as another digit of the hex escape.
    EXPECT_NE(text.find("a\xEF\xBF\xBD\xEF\xBF\xBD"
                        "b"),
              std::string::npos)
        << text;
    // The cut-off character at the very end is given as a replacement once the run ended.
    EXPECT_EQ(text.substr(text.size() - 3), "\xEF\xBF\xBD");
}

// Killed without a chance to stop its runs, Orvik leaves none behind.
TEST_F(Runs, AProcessARunLeftBehindDoesNotHoldTheManagersEndOff) {
    const std::string pid_file = folder_ / "left.pid";
    // The optional lets the test destroy the manager at a chosen moment and time it.
    std::optional<RunManager> manager(std::in_place, options());
    // It ignores the hang-up and keeps the terminal long after its run ended.
    auto run = manager->start(request("trap '' HUP; sleep 60 & echo $! > left.pid"));
    ASSERT_TRUE(run.ok());
    // The shell ends right after writing the pid while its background sleep still has the terminal
    // open, so the run's end has to be noticed from the process, not from the terminal closing.
    ASSERT_TRUE(eventually([&] { return manager->find(run->id)->state == RunState::exited; }));
    ASSERT_TRUE(eventually([&] { return testing::read_file(pid_file).size() > 1; }));
    const auto ending = std::chrono::steady_clock::now();
    manager.reset();
    // The sleep lasts 60 s, so an end that waited for the terminal to close would go far beyond
    // this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 20s);
    ::kill(std::stoi(testing::read_file(pid_file)), SIGKILL);
}

// A forked child plays the program that is killed. SIGKILL lets no handler or destructor run, so
// nothing in the manager gets to stop the run, and the run itself ignores HUP and TERM.
TEST(RunsOfAKilledProcess, EndWithIt) {
    TempDir scratch;
    const std::string pid_file = scratch / "sleeper.pid";
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    // The child either leaves through _exit or pauses until it is killed. It must not return from
    // here, or the rest of the tests would run twice.
    if (owner == 0) {
        RunOptions options;
        options.log_directory = scratch.path();
        RunManager manager(options);
        RunRequest request;
        request.project_id = "p";
        request.folder = scratch.path();
        // $$ is the shell's own pid. It travels through a file because the parent cannot ask a
        // manager that lives in the other process.
        request.command =
            "echo $$ > '" + pid_file + "'; trap '' HUP TERM; while :; do sleep 1; done";
        if (!manager.start(request).ok()) ::_exit(1);
        while (true) ::pause();
    }
    // The redirection creates the file before echo fills it, so its existence is not enough; more
    // than one byte means that a pid has been written.
    ASSERT_TRUE(eventually(
        [&] { return testing::exists(pid_file) && testing::read_file(pid_file).size() > 1; }));
    const pid_t sleeper = std::stoi(testing::read_file(pid_file));
    // Signal 0 sends nothing and just asks whether the process exists.
    ASSERT_EQ(::kill(sleeper, 0), 0);
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    // The sleeper is a grandchild, so this process cannot wait for it. kill starts to fail once
    // the sleeper has ended and been collected elsewhere.
    EXPECT_TRUE(eventually([&] { return ::kill(sleeper, 0) != 0; }, 5s));
}

// Offsets count the bytes appended since the beginning, not places in the ring, so they keep their
// meaning when old bytes are overwritten. Read with false as the last argument, an unfinished
// character at the end is held back.
TEST(OutputRing, TextIsReadFromAnyOffsetWithoutCuttingACharacter) {
    OutputRing ring(8);
    ring.append("ab");
    EXPECT_EQ(ring.read(0, 100, false).text, "ab");
    ring.append("\xE4\xBD");  // the first two bytes of 你
    auto waiting = ring.read(0, 100, false);
    EXPECT_EQ(waiting.text, "ab");
    // next stays in front of the unfinished character, so reading on from there gives all three of
    // its bytes together once the last has arrived.
    EXPECT_EQ(waiting.next, 2u);
    ring.append("\xA0z");
    auto whole = ring.read(waiting.next, 100, false);
    EXPECT_EQ(whole.text, "\xE4\xBD\xA0z");
    EXPECT_FALSE(whole.dropped);
    // Past the capacity: the oldest bytes are gone; a read starting inside a
    // character begins at the next one.
    ring.append("12345");  // total 11: offsets 3..10 held, starting inside 你
    auto late = ring.read(0, 100, false);
    EXPECT_TRUE(late.dropped);
    EXPECT_EQ(late.text, "z12345");
    // The character took offsets 2 to 4. Byte 2 is gone, 3 and 4 cannot stand alone and are
    // skipped, and so the text begins with z at 5.
    EXPECT_EQ(late.from, 5u);
    // More than the capacity at once keeps the end of it.
    ring.append("ABCDEFGHIJKL");  // total 23
    // 23 - 8 = 15 is the first offset held, and the letter there is E, since A went in at 11.
    EXPECT_EQ(ring.read(0, 100, false).text, "EFGHIJKL");
    // J is at 20 and E at 15. The second argument limits how many bytes are given.
    EXPECT_EQ(ring.read(20, 3, false).text, "JKL");
    EXPECT_EQ(ring.read(15, 4, false).text, "EFGH");
}

TEST(OutputRing, TheLastLinesStartWhereAViewOfThemBegins) {
    struct Case {
        std::size_t capacity;
        std::vector<const char*> appended;
        std::size_t lines;
        const char* shown;  // the text from the start of the last `lines` lines
    };
    // A line feed at the end closes the last line and does not open an empty one, so the last two
    // of three lines are "two" and "three" with or without it. Zero lines start at the end and
    // show nothing; asking for more lines than there are shows them all.
    const std::vector<Case> cases = {
        {64, {"one\ntwo\nthree\n"}, 2, "two\nthree\n"},
        {64, {"one\ntwo\nthree"}, 2, "two\nthree"},
        {64, {"one\ntwo\n"}, 5, "one\ntwo\n"},
        {64, {"one\n\n\n"}, 2, "\n\n"},
        {64, {"no line feed"}, 1, "no line feed"},
        {64, {"a\r\nb\r\n"}, 1, "b\r\n"},
        {64, {"one\n"}, 0, ""},
        // Wrapped: the line feeds are found across the ring's seam.
        {8, {"xxxxxx", "a\nbc\nde"}, 1, "de"},
        {8, {"xxxxxx", "a\nbc\nde"}, 2, "bc\nde"},
        // Fewer line feeds held than asked for: from the first whole character.
        {8,
         {"\xE4\xBD\xA0\xE5\xA5\xBD", "abcd"},
         3,
         "\xE5\xA5\xBD"
         "abcd"},
    };
    for (const auto& c : cases) {
        OutputRing ring(c.capacity);
        std::string all;
        for (const char* piece : c.appended) {
            ring.append(piece);
            all += piece;
        }
        // In the last case 10 bytes went into a ring of 8. The oldest byte held, at offset 2, is
        // the tail of a character, so the text shown begins at 3 with the next whole one.
        const auto start = ring.start_of_last_lines(c.lines);
        EXPECT_EQ(ring.read(start, 100, true).text, c.shown) << all << " / " << c.lines;
    }
}

TEST(OutputRing, TextForReadersWithoutATerminal) {
    struct Case {
        const char* given;
        const char* kept;
    };
    // Escape sequences go with all their parameters, and a title or link may end with BEL or with
    // ESC and a backslash; a link's visible text stays. A carriage return before a line feed is
    // dropped, but one alone becomes a line feed, so progress that overwrites itself turns into
    // separate lines. BEL and DEL vanish while a tab is kept.
    const std::vector<Case> cases = {
        {"\x1b[31mred\x1b[0m plain", "red plain"},
        {"a\r\nb", "a\nb"},
        {"50%\r100%\n", "50%\n100%\n"},
        {"\x1b]0;title\x07text", "text"},
        {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"bell\x07 tab\tend\x7f", "bell tab\tend"},
        {"\x1b(Bset", "set"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_control_sequences(c.given), c.kept) << c.given;
}

TEST(RunLogs, AnyProjectIdNamesOneFileInsideTheFolder) {
    // Letters, digits and hyphens pass unchanged; dot, slash and tilde become a percent sign and
    // two hex digits. As ~ also separates the parts of a log's file name, encoding it keeps an id
    // from running into the next part.
    EXPECT_EQ(log_name_part("mcp-1700-3"), "mcp-1700-3");
    EXPECT_EQ(log_name_part("../x"), "%2E%2E%2Fx");
    EXPECT_EQ(log_name_part("a~b"), "a%7Eb");
    // An empty id gets a lone percent sign, which no encoded id can equal, since there two hex
    // digits follow it.
    EXPECT_EQ(log_name_part(""), "%");
    // Long ids that begin alike still name different files (so pruning one
    // project's logs never reaches another's), and stay short.
    const std::string long_id(200, 'x');
    // Ids of 201, 150 and 130 characters that all begin like the one of 200: shortening by cutting
    // alone could make them equal.
    for (const std::string& other :
         {long_id + "y", long_id.substr(0, 150), std::string(130, 'x')}) {
        EXPECT_NE(log_name_part(long_id), log_name_part(other)) << other.size();
        EXPECT_LE(log_name_part(other).size(), 140u);
    }
    EXPECT_EQ(log_file_name("p", 12, "run-1"), "p~12~run-1.log");
}

}  // namespace
}  // namespace orvik::runs

namespace orvik {
namespace {

using nlohmann::json;
using runs::eventually;

// A configuration home whose catalogue holds project "p" (its folder of its
// own, with `presets`, the first the default), and a state folder for logs.
struct PageRunsHome {
    testing::TempConfigHome home;
    testing::TempDir folder;
    testing::TempDir state;
    // Declared after state because its initialiser uses that folder's path. Members are destroyed
    // in reverse, so this one goes before the folder it points to.
    testing::ScopedEnv state_home{"XDG_STATE_HOME", state.path()};

    // The default preset's id is fixed as "s", so presets must contain one with that id if a run
    // is to start without naming a preset.
    explicit PageRunsHome(const json& presets) {
        // Makes the configuration's folder (a failure shows as the write's).
        (void)config_directory();
        testing::write_file(home.config_file(), json{{"projects", json::array({{
                                                                      {"id", "p"},
                                                                      {"title", "P"},
                                                                      {"path", folder.path()},
                                                                      {"presets", presets},
                                                                      {"defaultPresetId", "s"},
                                                                  }})}}
                                                    .dump());
    }
};

// The page's verbs: a run is asked for by project and preset as stored, never by a command.
TEST(RunVerbs, StartReadListStopThroughThePagesVerbs) {
    PageRunsHome page(json::array(
        {{{"id", "s"}, {"name", "Start"}, {"command", "echo begun; echo started; sleep 100"}},
         {{"id", "blank"}, {"name", "Blank"}, {"command", " "}}}));
    const testing::TempDir& state = page.state;
    std::vector<std::string> events;
    const CommandTable table = testing::page_commands(
        [&events](const std::string& event, const json&) { events.push_back(event); });

    // No presetId is given, so the project's default is taken, as the presetName "Start" in the
    // answer shows.
    auto started = table.invoke("run_start", {{"projectId", "p"}, {"columns", 100}, {"rows", 30}});
    ASSERT_TRUE(started.ok()) << started.error();
    const std::string id = (*started)["id"];
    EXPECT_EQ((*started)["presetName"], "Start");
    EXPECT_EQ((*started)["state"], "running");
    EXPECT_EQ((*started)["startedBy"], "window");
    // rfind with position 0 can match at the very start and nowhere else, which makes it a test
    // for a prefix.
    EXPECT_EQ((*started)["logPath"].get<std::string>().rfind(
                  state.path() + "/app.orvik.launcher/runs/p~", 0),
              0u);

    json read;
    // The verbs and process_runs() work on the same manager, so a run started through the table
    // can be looked up here directly.
    ASSERT_TRUE(runs::process_runs().find(id).has_value());
    EXPECT_TRUE(eventually([&] {
        auto answer = table.invoke("run_read", {{"runId", id}});
        // Keeps the latest good answer, since the checks after the loop look at its other fields
        // too.
        if (answer.ok()) read = answer.value();
        return read.is_object() &&
               read["text"].get<std::string>().find("started") != std::string::npos;
    }));
    EXPECT_EQ(read["from"], 0);
    EXPECT_EQ(read["dropped"], false);
    // A view that keeps one line asks for the last one only.
    auto last = table.invoke("run_read", {{"runId", id}, {"since", 0}, {"lastLines", 1}});
    ASSERT_TRUE(last.ok()) << last.error();
    EXPECT_EQ((*last)["text"], "started\r\n");
    // "begun" and its line end take 7 bytes, so the last line starts at offset 7. Skipping ahead
    // to it on request does not count as dropped, although since was 0.
    EXPECT_EQ((*last)["from"], std::string("begun\r\n").size());
    EXPECT_EQ((*last)["dropped"], false);
    auto listed = table.invoke("run_list", json::object());
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(std::any_of(listed->begin(), listed->end(),
                            [&](const json& run) { return run["id"] == id; }));

    ASSERT_TRUE(table.invoke("run_stop", {{"runId", id}}).ok());
    EXPECT_TRUE(
        eventually([&] { return runs::process_runs().find(id)->state == runs::RunState::killed; }));
    EXPECT_TRUE(eventually([&] {
        return std::count(events.begin(), events.end(), std::string(kRunChangedEvent)) >= 3;
    })) << "started, stopping, ended";
    EXPECT_NE(std::find(events.begin(), events.end(), std::string(kRunOutputEvent)), events.end());
    // The manager outlives this test, so the run is removed from it here once it has ended.
    ASSERT_TRUE(table.invoke("run_forget", {{"runId", id}}).ok());
    EXPECT_FALSE(runs::process_runs().find(id).has_value());

    struct Case {
        json args;
        std::string code;
        std::string message;
    };
    // An unknown preset is answered just like a blank one, with launchCommandEmpty; an unknown
    // project has a code of its own.
    const std::vector<Case> refused = {
        {{{"projectId", "gone"}}, "projectNotFound", "项目不存在: gone"},
        {{{"projectId", "p"}, {"presetId", "blank"}}, "launchCommandEmpty", "启动命令为空"},
        {{{"projectId", "p"}, {"presetId", "nope"}}, "launchCommandEmpty", "启动命令为空"},
    };
    for (const auto& c : refused) {
        auto answer = table.invoke("run_start", c.args);
        ASSERT_FALSE(answer.ok()) << c.args.dump();
        EXPECT_EQ(answer.failure().code, c.code);
        EXPECT_EQ(answer.error(), c.message);
    }
    EXPECT_EQ(table.invoke("run_stop", {{"runId", "run-none"}}).failure().code, "runNotFound");
    // The page's own listener must not outlive this test's table.
    runs::process_runs().set_listener({});
}

// A shell the user opened in the run panel is theirs: agents allowed to run
// presets neither see it, nor read what it shows, nor stop it.
TEST(RunVerbs, AgentsSeeRunsOfPresetsButNotTheUsersShells) {
    PageRunsHome page(json::array({{{"id", "s"}, {"name", "Start"}, {"command", "sleep 100"}}}));
    const CommandTable table = testing::page_commands();
    auto preset = table.invoke("run_start", {{"projectId", "p"}});
    ASSERT_TRUE(preset.ok()) << preset.error();
    // Same project and same manager as the preset's run; what sets this one apart is the verb that
    // started it.
    auto shell = table.invoke("run_shell", {{"projectId", "p"}});
    ASSERT_TRUE(shell.ok()) << shell.error();
    const std::string preset_id = (*preset)["id"];
    const std::string shell_id = (*shell)["id"];

    // With agent runs allowed, the refusals below cannot come from this setting and must come from
    // the kind of run.
    AppConfig allowed;
    allowed.agent_runs_allowed = true;
    auto listed = mcp::list_runs_tool(allowed, json::object());
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> ids;
    for (const auto& run : (*listed)["structuredContent"]["runs"]) ids.push_back(run["id"]);
    EXPECT_NE(std::find(ids.begin(), ids.end(), preset_id), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), shell_id), ids.end());
    // For a shell both tools answer as they would for an id that does not exist, so the reply does
    // not reveal that there is one.
    for (const auto& tool : {mcp::read_run_output_tool, mcp::stop_run_tool}) {
        auto refused = tool(allowed, {{"runId", shell_id}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Run not found: " + shell_id);
    }
    EXPECT_TRUE(mcp::read_run_output_tool(allowed, {{"runId", preset_id}}).ok());
    // The refused stop must also have had no effect on the shell.
    EXPECT_EQ(runs::process_runs().find(shell_id)->state, runs::RunState::running);

    // Both runs would outlast the test, so they are stopped, awaited and then forgotten. The check
    // asks only that they ended, since a shell may exit by itself or be killed.
    for (const auto& id : {preset_id, shell_id}) {
        ASSERT_TRUE(table.invoke("run_stop", {{"runId", id}}).ok());
        EXPECT_TRUE(eventually(
            [&] { return runs::process_runs().find(id)->state != runs::RunState::running; }));
        EXPECT_TRUE(table.invoke("run_forget", {{"runId", id}}).ok());
    }
    runs::process_runs().set_listener({});
}

}  // namespace
}  // namespace orvik
