/*
 * Checks the per-project usage record: how uses add up, how the list is pruned and seeded, and how
 * damaged or extreme text is read. Most tests go through an ActivityFile in a temporary folder,
 * writing and then loading again; the parsing tests hand text straight to the reader. The last one
 * kills a forked writer again and again and inspects what is left on disk.
 */
#include "lib/activity/activity.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_support.hpp"

namespace orvik::activity {
namespace {

TEST(Activity, UsesAreCountedAndTheLatestTimeKept) {
    testing::TempDir dir;
    ActivityFile file(dir / "activity.json");
    EXPECT_TRUE(file.load()->empty());
    ASSERT_TRUE(file.record("a", Kind::launch, 100).ok());
    ASSERT_TRUE(file.record("a", Kind::launch, 50).ok());  // a clock that went back
    ASSERT_TRUE(file.record("a", Kind::open, 200).ok());
    ASSERT_TRUE(file.record("b", Kind::run, 300).ok());
    ASSERT_TRUE(file.record("b", Kind::pin, 400).ok());
    const Activity loaded = file.load().value();
    // The times come first, then the counts, then the pin time. The launch at 50 raises the count
    // to 2 but leaves the time at 100.
    EXPECT_EQ(loaded.at("a"), (ProjectActivity{100, 200, 0, 2, 1, 0, 0}));
    // A pin stores its time, 400, and raises no count.
    EXPECT_EQ(loaded.at("b"), (ProjectActivity{0, 0, 300, 0, 0, 1, 400}));
    EXPECT_EQ(read_activity_text(write_activity_text(loaded)), loaded);
}

TEST(Activity, PruningDropsProjectsTheCatalogueNoLongerHas) {
    testing::TempDir dir;
    ActivityFile file(dir / "activity.json");
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(file.record(id, Kind::open, 1).ok());
    // The list names what may stay; "new" has no activity and must not gain an entry by being
    // listed.
    auto pruned = file.prune({"a", "c", "new"});
    ASSERT_TRUE(pruned.ok());
    EXPECT_EQ(pruned->size(), 2u);
    EXPECT_EQ(file.load()->count("b"), 0u);
    EXPECT_EQ(file.load()->count("new"), 0u);
}

TEST(Activity, TheWindowsOwnRecentListIsCarriedOverOnce) {
    testing::TempDir dir;
    ActivityFile file(dir / "activity.json");
    ASSERT_TRUE(file.record("known", Kind::launch, 5000).ok());
    // Each place in the list gets a time one lower, starting just below 1000: 999, 998, 997.
    // "known" keeps its later 5000, yet its place is still used up, so "older" gets 997.
    ASSERT_TRUE(file.carry_over({"newest", "known", "older"}, 1000).ok());
    const Activity loaded = file.load().value();
    EXPECT_EQ(loaded.at("newest").last_launched, 999);
    EXPECT_EQ(loaded.at("known").last_launched, 5000);
    EXPECT_EQ(loaded.at("older").last_launched, 997);
    EXPECT_GT(loaded.at("newest").last_launched, loaded.at("older").last_launched);
}

TEST(Activity, AnythingUnreadableIsNoActivity) {
    for (const char* text :
         {"", "[", "[]", R"({"projects": 5})",
          R"({"projects": {"": {}, "x": 5, "y": {"launches": -3, "opens": "2"}}})"}) {
        const Activity read = read_activity_text(text);
        // Only "y" in the last text may survive, with every field zero: its negative count and its
        // quoted number both count as nothing.
        EXPECT_TRUE(read.empty() || (read.size() == 1 && read.at("y") == ProjectActivity{}))
            << text;
    }
}

TEST(Activity, NumbersTooLargeForACountAreTakenAsTheLargestOne) {
    // A hand-edited file: converting 1e19 to a 64-bit count as it stands is
    // undefined (the sanitizer build stops on it).
    const Activity read =
        read_activity_text(R"({"projects": {"p": {"launches": 1e19, "lastLaunched": 1e300}}})");
    ASSERT_EQ(read.size(), 1u);
    // The bound lies just under the largest signed 64-bit value, about 9.22e18, so a value capped
    // there passes while a wrapped or zeroed one fails.
    EXPECT_GT(read.at("p").launches, 9'000'000'000'000'000'000ull);
    EXPECT_GT(read.at("p").last_launched, 9'000'000'000'000'000'000ll);
}

// Killed while it writes, the file is whole: the old version or the new one.
TEST(Activity, AKillDuringAWriteLeavesAReadableFile) {
    testing::TempDir dir;
    const std::string path = dir / "activity.json";
    int checked = 0;
    for (int round = 0; round < 15; ++round) {
        // The writer says when its first write has landed, so that every
        // round kills it while it writes, however slowly it started.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child never leaves this block: it writes until it is killed, so it cannot run on
        // into the parent's checks.
        if (writer == 0) {
            ::close(started[0]);
            ActivityFile file(path);
            for (int i = 0;; ++i) {
                // The file grows to at most 300 projects; after that, writes only update entries.
                file.record("p" + std::to_string(i % 300), Kind::run, i);
                if (i == 0) ::close(started[1]);
            }
        }
        ::close(started[1]);
        // The read returns at end of file, once no write end is open. The parent has just closed
        // its own; had it not, this would block forever.
        char ignored;
        (void)!::read(started[0], &ignored, 1);
        ::close(started[0]);
        // The delay grows from 1 ms to 29 ms over the rounds, so the kills land at different
        // points of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + round * 2));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        if (!testing::exists(path)) continue;
        const std::string text = testing::read_file(path);
        EXPECT_TRUE(nlohmann::json::accept(text)) << "round " << round;
        ++checked;
    }
    // Rounds without a file are skipped, so at least 11 of the 15 must really have been checked.
    EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace orvik::activity
