/*
 * Exercises the configuration on disk: finding its directory, loading, saving, exporting,
 * importing and replacing the file. The load, save, import and export calls take no configuration
 * path but find it through the environment, so a test sets up a temporary home before its first
 * call. Directory listings are compared whole, which catches leftover temporary files and unwanted
 * copies as well as missing files. Later tests cover state shared beyond one call: the remembered
 * read failure, the process-wide stop of writes, and the lock that concurrent writers hold from
 * reading to storing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "lib/base/text.hpp"
#include "lib/config/backup.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/files.hpp"
#include "lib/config/location.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using testing::exists;
using testing::list_dir;
using testing::read_file;
using testing::write_file;

TEST(ConfigStore, LocationFollowsXdgConfigHomeThenHome) {
    testing::TempDir dir;
    {
        testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir / "xdg");
        auto path = config_path();
        ASSERT_TRUE(path.ok()) << path.error();
        EXPECT_EQ(path.value(), dir / "xdg/app.orvik.launcher/orvik.json");
        // Asking for the path also creates the directory; nothing else in this block could have
        // made it.
        EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg/app.orvik.launcher"));
    }
    {
        // A relative XDG_CONFIG_HOME is not a valid base and is ignored.
        testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::string("relative/dir"));
        // HOME must be set as well, because with the relative value ignored the path is built from
        // it, with .config added in between.
        testing::ScopedEnv home("HOME", dir / "home");
        auto path = config_path();
        ASSERT_TRUE(path.ok()) << path.error();
        EXPECT_EQ(path.value(), dir / "home/.config/app.orvik.launcher/orvik.json");
    }
}

TEST(ConfigStore, DirectoryThatCannotBeCreatedGivesTheSystemText) {
    testing::TempDir dir;
    write_file(dir / "file", "x");
    // The base is a regular file, so no directory can be created beneath it, and the system's
    // error text must come through without a prefix.
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir / "file");
    auto loaded = load_config();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Not a directory (os error 20)");
}

TEST(ConfigStore, FirstLoadGivesDefaultsAndWritesNothing) {
    testing::TempConfigHome home;
    auto config = load_config();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config.value(), default_app_config());
    EXPECT_EQ(config->default_terminal_id, "system");
    EXPECT_TRUE(std::filesystem::is_directory(home.config_dir()));
    // Loading creates the directory but not the file, so a missing file still means that nothing
    // has been saved.
    EXPECT_FALSE(exists(home.config_file()));
}

TEST(ConfigStore, SaveWritesTheWrittenFormAndLoadReadsItBack) {
    testing::TempConfigHome home;
    AppConfig config = default_app_config();
    Project project;
    project.id = "p";
    project.title = "中文项目";
    project.path = "/tmp/p";
    config.projects.push_back(project);
    ASSERT_TRUE(save_config(config).ok());
    EXPECT_EQ(read_file(home.config_file()), write_app_config(config));
    EXPECT_NE(read_file(home.config_file()).find("中文项目"), std::string::npos);
    auto loaded = load_config();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), config);
    // Only the file itself is left in the directory.
    EXPECT_EQ(list_dir(home.config_dir()), ".orvik.json.lock orvik.json");
}

TEST(ConfigStore, EmptyObjectFileLoadsWithoutDefaultTerminalAndSavesAllKeys) {
    testing::TempConfigHome home;
    // The directory must exist before the test can plant a file in it, and no load or save has run
    // yet to create it.
    ASSERT_TRUE(config_directory().ok());
    write_file(home.config_file(), "{}");
    auto loaded = load_config();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->default_terminal_id.has_value());
    ASSERT_TRUE(save_config(loaded.value()).ok());
    const std::string text = read_file(home.config_file());
    EXPECT_EQ(text, write_app_config(loaded.value()));
    // An unset optional id is written as an explicit null rather than left out, so the saved file
    // shows the key even though the loaded one had no keys at all.
    EXPECT_NE(text.find("\"defaultTerminalId\": null"), std::string::npos);
}

TEST(ConfigStore, LoadFailuresCarryTheirTexts) {
    testing::TempConfigHome home;
    ASSERT_TRUE(config_directory().ok());

    write_file(home.config_file(), "");
    auto empty = load_config();
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "配置文件解析失败: EOF while parsing a value at line 1 column 0");

    // The byte 0xff cannot occur in UTF-8. The text is not valid JSON either, but the encoding is
    // checked first, so the error lacks the prefix that parse failures get.
    write_file(home.config_file(), "{\"projects\": [\xff]}");
    auto not_utf8 = load_config();
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_EQ(not_utf8.error(), "stream did not contain valid UTF-8");

    // The file has to go first, because a directory cannot be created under a name already in use.
    std::filesystem::remove(home.config_file());
    std::filesystem::create_directory(home.config_file());
    auto directory = load_config();
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST(ConfigStore, ExportBeforeFirstSaveWritesTheDefaultDocument) {
    testing::TempConfigHome home;
    testing::TempDir out;
    // With no file saved, the export writes the defaults to the chosen place and must not create
    // the configuration file as a side effect.
    ASSERT_TRUE(export_config(out / "backup.json").ok());
    EXPECT_EQ(read_file(out / "backup.json"), write_app_config(default_app_config()));
    EXPECT_FALSE(exists(home.config_file()));
}

TEST(ConfigStore, ExportToAMissingFolderGivesTheSystemText) {
    testing::TempConfigHome home;
    testing::TempDir out;
    // Exporting does not create missing folders for the target; the system's "not found" error is
    // passed on.
    auto exported = export_config(out / "missing/backup.json");
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.error(), "No such file or directory (os error 2)");
}

TEST(ConfigStore, BrokenFileIsExportedVerbatimAndItsCopyIsRefusedOnImport) {
    testing::TempConfigHome home;
    testing::TempDir out;
    ASSERT_TRUE(save_config(default_app_config()).ok());
    const std::string good = read_file(home.config_file());

    // The user breaks a copy by hand; exporting a broken current file copies it as is.
    testing::TempConfigHome other;
    // From here the second temporary home is the one in use, so the calls below work on its
    // directory and not on the first one.
    ASSERT_TRUE(config_directory().ok());
    write_file(other.config_file(), "{\"projects\": [");
    ASSERT_TRUE(export_config(out / "broken.json").ok());
    EXPECT_EQ(read_file(out / "broken.json"), "{\"projects\": [");

    auto imported = import_config(out / "broken.json");
    ASSERT_FALSE(imported.ok());
    // Import puts its own prefix before the reader's message, different from the one load_config
    // uses for the same kind of failure.
    EXPECT_EQ(imported.error(), "配置文件格式不正确: EOF while parsing a list at line 1 column 14");
    EXPECT_EQ(read_file(other.config_file()), "{\"projects\": [");
}

TEST(ConfigStore, ImportRewritesTheRecordAndKeepsUnknownKeys) {
    testing::TempConfigHome home;
    testing::TempDir out;
    write_file(
        out / "backup.json",
        R"({"version": 9, "projects": [{"id": "a", "title": "A", "path": "/a", "extra": 1}]})");
    auto imported = import_config(out / "backup.json");
    ASSERT_TRUE(imported.ok()) << imported.error();
    ASSERT_EQ(imported->projects.size(), 1u);
    const std::string stored = read_file(home.config_file());
    // The stored text is exactly what the returned value writes, so the unknown members checked
    // below must travel inside that value from reading to writing.
    EXPECT_EQ(stored, write_app_config(imported.value()));
    // A backup made by a newer Orvik keeps what this one does not know.
    EXPECT_NE(stored.find("\"version\": 9"), std::string::npos);
    EXPECT_NE(stored.find("\"extra\": 1"), std::string::npos);
}

// Builds a project whose id and path are fixed; only the title varies, so saved catalogues can be
// told apart by it.
Project mine_project(const std::string& title) {
    Project project;
    project.id = "p";
    project.title = title;
    project.path = "/mine";
    return project;
}

// Any JSON object reads as a configuration, so without a check an unrelated
// file would replace the whole catalogue with nothing.
TEST(ConfigStore, AFileWithNoneOfTheConfigurationsMembersIsNoBackup) {
    testing::TempConfigHome home;
    testing::TempDir out;
    AppConfig mine = default_app_config();
    mine.projects.push_back(mine_project("Mine"));
    ASSERT_TRUE(save_config(mine).ok());
    // The exact bytes before any attempt; after each refused import the file must still equal
    // them.
    const std::string before = read_file(home.config_file());
    struct Case {
        const char* text;
        std::string message;
    };
    // The first two texts parse as objects but hold no member of a configuration, so they get the
    // "not a backup" text. The third is no object at all and fails earlier, with the reader's own
    // message.
    const std::vector<Case> cases = {
        {R"({"hello": 1})", kNotABackupText},
        {"{}", kNotABackupText},
        {"[1]",
         "配置文件格式不正确: invalid type: sequence, expected struct AppConfig at line 1 column "
         "1"},
    };
    for (const auto& c : cases) {
        write_file(out / "file.json", c.text);
        // read_backup and import_config must refuse a file with the same message, so checking a
        // file first predicts what importing it would say.
        EXPECT_EQ(read_backup(out / "file.json").error(), c.message) << c.text;
        auto imported = import_config(out / "file.json");
        ASSERT_FALSE(imported.ok()) << c.text;
        EXPECT_EQ(imported.error(), c.message) << c.text;
        EXPECT_EQ(read_file(home.config_file()), before) << c.text;
    }
    // Nothing was replaced, so nothing was kept aside either.
    EXPECT_EQ(list_dir(home.config_dir()), ".orvik.json.lock orvik.json");
    // One own member is enough, even a default id on its own.
    write_file(out / "file.json", R"({"defaultEditorId": null})");
    // The presence of the key is what counts, not its value, which is null here.
    EXPECT_TRUE(read_backup(out / "file.json").ok());
}

TEST(ConfigStore, AnImportKeepsTheCatalogueItReplacesTheNewestFiveAtMost) {
    testing::TempConfigHome home;
    testing::TempDir out;
    write_file(out / "backup.json", R"({"projects": [{"id": "b", "title": "B", "path": "/b"}]})");
    // Before the first save there is nothing to keep.
    ASSERT_TRUE(import_config(out / "backup.json").ok());
    EXPECT_EQ(list_dir(home.config_dir()), ".orvik.json.lock orvik.json");

    std::vector<std::string> replaced;
    for (int i = 0; i < 7; ++i) {
        AppConfig mine = default_app_config();
        mine.projects.push_back(mine_project(std::to_string(i)));
        ASSERT_TRUE(save_config(mine).ok());
        // These are the bytes the next import replaces and must therefore keep aside. The save
        // before it replaces a valid file and makes no copy of its own.
        replaced.push_back(read_file(home.config_file()));
        auto imported = import_config(out / "backup.json");
        ASSERT_TRUE(imported.ok()) << imported.error();
        ASSERT_EQ(imported->projects.size(), 1u);
        EXPECT_EQ(imported->projects[0].title, "B");
    }
    // Several imports within one second each keep their own copy; the two
    // oldest are gone.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(home.config_dir())) {
        const std::string name = entry.path().filename().string();
        // rfind with start position 0 can only match at the beginning of the name, so this is a
        // prefix test.
        if (name.rfind("orvik.json.before-import-", 0) == 0)
            kept.push_back(read_file(entry.path()));
    }
    // Directory iteration has no fixed order, so both lists are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    // Seven catalogues titled "0" to "6" were replaced; the last five, "2" to "6", are the ones
    // that must remain.
    std::vector<std::string> newest(replaced.end() - 5, replaced.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
}

TEST(ConfigStore, ImportOfAMissingFileLeavesTheConfigurationAlone) {
    testing::TempConfigHome home;
    testing::TempDir out;
    auto imported = import_config(out / "nope.json");
    ASSERT_FALSE(imported.ok());
    // A file that cannot be read gets a different prefix from one that can be read but not parsed.
    EXPECT_EQ(imported.error(), "无法读取文件: No such file or directory (os error 2)");
    EXPECT_FALSE(exists(home.config_file()));
}

TEST(ConfigStore, SaveKeepsAnUnreadableFileAside) {
    testing::TempConfigHome home;
    ASSERT_TRUE(config_directory().ok());
    write_file(home.config_file(), "{\"projects\": [ hand-edited and broken");
    // Saving succeeds even though the current file does not parse, but its bytes must first be
    // kept under another name, since they may be hand edits that exist nowhere else.
    ASSERT_TRUE(save_config(default_app_config()).ok());
    EXPECT_EQ(read_file(home.config_file()), write_app_config(default_app_config()));

    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(home.config_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("orvik.json.unreadable-", 0) == 0) kept.push_back(entry.path().string());
    }
    // Stops the test unless exactly one copy was found, because kept[0] is read below and again
    // after the second save.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0]), "{\"projects\": [ hand-edited and broken");

    // A second broken file in the same second must not replace the first one kept.
    write_file(home.config_file(), "second broken text");
    ASSERT_TRUE(save_config(default_app_config()).ok());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.config_dir())) {
        if (entry.path().filename().string().rfind("orvik.json.unreadable-", 0) == 0) ++count;
    }
    // Both broken texts must have their own copy, so the copies need names that differ even when
    // made within one second.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read_file(kept[0]), "{\"projects\": [ hand-edited and broken");
}

TEST(ConfigStore, ValidFileIsReplacedWithoutKeepingACopy) {
    testing::TempConfigHome home;
    ASSERT_TRUE(save_config(default_app_config()).ok());
    // The first save creates the file and the second replaces one that reads correctly. Saving
    // keeps a copy only of a file it cannot read.
    ASSERT_TRUE(save_config(default_app_config()).ok());
    EXPECT_EQ(list_dir(home.config_dir()), ".orvik.json.lock orvik.json");
}

TEST(ConfigStore, ReplacedFileKeepsItsPermissions) {
    testing::TempConfigHome home;
    ASSERT_TRUE(save_config(default_app_config()).ok());
    // Replacing a file by renaming a new one over it would bring the new file's mode, so the old
    // permission bits have to be carried over.
    ASSERT_EQ(::chmod(home.config_file().c_str(), 0600), 0);
    ASSERT_TRUE(save_config(default_app_config()).ok());
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(home.config_file().c_str(), &info), 0);
    // st_mode also holds the file type: a regular file with these permissions has 0100600, and the
    // mask leaves 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ConfigStore, LinkedFileStaysALinkAndItsTargetIsReplaced) {
    testing::TempConfigHome home;
    testing::TempDir dotfiles;
    ASSERT_TRUE(config_directory().ok());
    testing::write_file(dotfiles / "orvik.json", "{}");
    // The first argument is the target and the second the link. A rename onto the link's own path
    // would replace the link with a plain file, so saving has to follow it to the target.
    std::filesystem::create_symlink(dotfiles / "orvik.json", home.config_file());
    AppConfig config = default_app_config();
    config.categories = {{"c", "Linked"}};
    ASSERT_TRUE(save_config(config).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(home.config_file()));
    EXPECT_EQ(read_file(dotfiles / "orvik.json"), write_app_config(config));
    // Neither a temporary file nor a lock file may stay behind in the folder the link points to.
    EXPECT_EQ(list_dir(dotfiles.path()), "orvik.json");
}

TEST(ConfigStore, FailedAtomicWriteLeavesNoTemporaryFile) {
    testing::TempDir dir;
    // A non-empty directory where the file should go: the final rename fails.
    std::filesystem::create_directory(dir / "orvik.json");
    write_file(dir / "orvik.json/keep", "x");
    auto written = write_file_atomically(dir / "orvik.json", "{}");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");
    // The temporary file written before the failed rename must be removed again, leaving only the
    // directory that was in the way.
    EXPECT_EQ(list_dir(dir.path()), "orvik.json");

    // A folder that does not exist: nothing is created at all.
    auto missing = write_file_atomically(dir / "missing/orvik.json", "{}");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(list_dir(dir.path()), "orvik.json");
}

// Bytes this process has read through system calls so far.
std::uint64_t bytes_read_so_far() {
    // Linux lists this process's I/O counters here, one name and number per line. Reading them
    // adds a few bytes to the count itself.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        // The stream operator splits at white space, so the colon stays part of the key. This
        // counter includes reads served from the page cache, so a repeated read of the same file
        // still shows.
        if (key == "rchar:") return value;
    }
    return 0;
}

// A large file that does not read as a configuration is read once; every
// later call gets the same failure without reading it again, until the file
// changes.
TEST(ConfigStore, AFileThatFailedToReadIsNotReadAgainUntilItChanges) {
    testing::TempConfigHome home;
    ASSERT_TRUE(config_directory().ok());
    // The two texts fail at different stages: the first is broken JSON, the second is complete
    // JSON followed by a byte that is not UTF-8. Each is padded with 2 << 20 = 2,097,152 spaces,
    // so that reading it even once more would stand out in the byte count.
    for (const std::string& broken : {R"({"projects": [)" + std::string(2 << 20, ' ') + "oops",
                                      "{\"projects\": []}" + std::string(2 << 20, ' ') + "\xff"}) {
        write_file(home.config_file(), broken);
        // Past the clock tick of its change time: the file's identity now
        // changes with any change of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto first = load_config();
        ASSERT_FALSE(first.ok());
        const std::uint64_t before = bytes_read_so_far();
        for (int i = 0; i < 10; ++i) {
            const auto again = load_config();
            ASSERT_FALSE(again.ok());
            EXPECT_EQ(again.error(), first.error());
            // The remembered failure must keep its code as well as its text, so that callers can
            // treat a repeated failure like the first one.
            EXPECT_EQ(again.failure().code, first.failure().code);
        }
        // The limit is 1 << 20 = 1,048,576 bytes for all ten loads together. One more full read of
        // the file would pass twice that, while the small reads of the counter itself fit easily.
        EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
    }
    // The remembered failure belongs to the old content; once the file is rewritten, the next load
    // has to read it again and succeed.
    write_file(home.config_file(), R"({"projects": []})");
    EXPECT_TRUE(load_config().ok());
}

TEST(ConfigStore, TemporaryFilesNameTheirProcess) {
    // An accepted name has a leading dot, a file name, ".tmp-", a process id, a dash and a number.
    // Each rejected one breaks a single part of that, such as a missing number or an id of 0. The
    // ten-digit id is refused although 1234567890 would fit in a 32-bit integer.
    const std::vector<std::pair<std::string, std::optional<pid_t>>> cases = {
        {".orvik.json.tmp-123-4", 123},
        {".runs.json.tmp-77-1", 77},
        {".orvik.json.tmp-123-", std::nullopt},
        {".orvik.json.tmp--4", std::nullopt},
        {".orvik.json.tmp-x-4", std::nullopt},
        {".orvik.json.tmp-0-4", std::nullopt},
        {".orvik.json.tmp-1234567890-1", std::nullopt},
        {"orvik.json.tmp-123-4", std::nullopt},
        {".tmp-1-2", std::nullopt},
        {"orvik.json", std::nullopt},
    };
    for (const auto& [name, owner] : cases) EXPECT_EQ(temporary_owner(name), owner) << name;
}

// On start, the temporary files of writes whose process is gone are removed;
// those of a process that still runs are its own business.
TEST(ConfigStore, StaleTemporariesOfGoneProcessesAreRemoved) {
    testing::TempDir dir;
    const pid_t gone = ::fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // The parent of the test program serves as another process that is still running.
    const pid_t alive = ::getppid();
    write_file(dir / (".orvik.json.tmp-" + std::to_string(gone) + "-1"), "{");
    write_file(dir / (".orvik.json.tmp-" + std::to_string(alive) + "-2"), "{");
    // A file under this process's own id is removed too, although the process runs. The cleanup
    // therefore has to come before this process's first write, or it could delete a temporary file
    // still in use.
    write_file(dir / (".orvik.json.tmp-" + std::to_string(::getpid()) + "-3"), "{");
    write_file(dir / "orvik.json", "{}");
    remove_stale_temporaries(dir.path());
    EXPECT_EQ(list_dir(dir.path()), ".orvik.json.tmp-" + std::to_string(alive) + "-2 orvik.json");
}

// Once a program is stopping, no write begins: it fails and leaves nothing.
TEST(ConfigStore, NoWriteBeginsOnceTheProgramIsStopping) {
    testing::TempDir dir;
    // Stopping writes affects the whole process, so it happens in a child; done here, it would
    // make the writes of later tests fail.
    const pid_t child = ::fork();
    if (child == 0) {
        // No write is under way in the child, so even a wait of zero milliseconds reports that all
        // of them have finished.
        const bool finished = finish_file_writes(std::chrono::milliseconds(0));
        const auto written = write_file_atomically(dir / "orvik.json", "{}");
        // A failed expectation inside the child would not reach the parent's test result, so both
        // checks are folded into the exit code.
        const bool refused = !written.ok() && written.error() == kStoppingText;
        ::_exit(finished && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code only has a meaning after a normal exit, so that is checked first; a child
    // killed by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(list_dir(dir.path()), "");
}

TEST(ConfigStore, ConcurrentReadChangeWriteCyclesLoseNothing) {
    testing::TempConfigHome home;
    // The file must exist before the threads start, because they dereference the text they read
    // from it.
    ASSERT_TRUE(save_config(default_app_config()).ok());
    const std::string path = config_path().value();
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are already
        // running; the rest outlives them, since they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The lock is held from before the read until after the store. Without it two
                // threads could read the same list, and the later store would drop the project the
                // other had just added.
                auto held = lock_config_writes(path);
                ASSERT_TRUE(held.ok()) << held.error();
                auto text = read_config_text(path);
                auto config = read_app_config(std::string_view(**text));
                Project p;
                // Thread and round together give ids from "0-0" to "3-9", so no two added projects
                // share one.
                p.id = std::to_string(t) + "-" + std::to_string(i);
                p.title = p.id;
                p.path = "/p/" + p.id;
                config->projects.push_back(p);
                ASSERT_TRUE(store_config_locked(held.value(), path, config.value()).ok());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto loaded = load_config();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // Four threads adding ten projects each must leave 40; a smaller number means that one store
    // overwrote another.
    EXPECT_EQ(loaded->projects.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(ConfigStore, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The rejected texts cover separate rules of UTF-8: a byte that cannot occur, an overlong form
    // of "/", a surrogate (U+D800), a three-byte character cut after two bytes, and U+110000, one
    // past the highest code point.
    const std::vector<Case> cases = {
        {"plain", true},
        {"分类 1", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xff", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xE4\xB8", false},
        {"\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orvik
