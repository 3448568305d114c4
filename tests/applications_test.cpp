/*
 * Checks how a command name becomes a program on PATH, which terminal is chosen, and how a desktop
 * entry becomes a program with arguments. The PATH tests fill temporary folders with tiny scripts
 * and point PATH at them, so what is installed on the machine does not matter. The entry tests
 * mostly pass text straight to the parser; the last one reads from disk to cover what can go wrong
 * before parsing. Refusals are compared by their full message, so a change of wording in the
 * library must be made here as well.
 */
#include "lib/launch/applications.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace orvik {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The mode is set by chmod after writing because chmod, unlike file creation, is not narrowed by
// the umask.
void add_program(const std::string& path, mode_t mode = 0755) {
    testing::write_file(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
}

// --- PATH lookup

TEST(ResolveCommand, FindsTheFirstExecutableFileOnPathAndNothingElse) {
    // The first folder holds decoys for "code" and "zed". The "zed" one is a folder with execute
    // bits, so testing the permission alone would wrongly accept it.
    TempDir first, second;
    add_program(first / "code", 0644);       // not executable: skipped
    ::mkdir((first / "zed").c_str(), 0755);  // a folder: skipped
    add_program(second / "code");
    add_program(second / "zed");
    // "cursor" is valid in both folders, which shows that the earlier PATH entry wins.
    add_program(first / "cursor");
    add_program(second / "cursor");
    ScopedEnv path("PATH", first.path() + ":" + second.path());

    struct Case {
        std::string command;
        std::optional<std::string> resolved;
    };
    // Names are taken as they stand: surrounding spaces are not trimmed, and anything with a slash
    // gives no result even when it names a real program.
    const std::vector<Case> cases = {
        {"code", second / "code"},
        {"zed", second / "zed"},
        {"cursor", first / "cursor"},
        {"missing", std::nullopt},
        {"", std::nullopt},
        {" code", std::nullopt},
        {"code ", std::nullopt},
        {second / "code", std::nullopt},  // already a path: nothing to look up
        {"./code", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_command(c.command), c.resolved) << "'" << c.command << "'";
}

TEST(ResolveCommand, AnEmptyPathEntryMeansTheWorkingFolderAndIsShownAbsolute) {
    TempDir folder;
    add_program(folder / "zed");
    // The two trailing colons leave two empty entries after a folder that does not exist, so the
    // lookup must get past a missing folder first.
    ScopedEnv path("PATH", "/nonexistent-orvik-folder::");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const auto resolved = resolve_command("zed");
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked; a failed check would otherwise leave later tests in the temporary folder.
    ASSERT_EQ(::chdir(previous), 0);
    char real[4096];
    ASSERT_NE(::realpath(folder.path().c_str(), real), nullptr);
    ASSERT_TRUE(resolved.has_value());
    // The temporary folder may be reached through a symbolic link, and the working folder may then
    // be reported by its real path, so both spellings are accepted.
    EXPECT_TRUE(*resolved == folder / "zed" || *resolved == std::string(real) + "/zed")
        << *resolved;
}

TEST(SystemTerminal, IsWhatLaunchingWouldStartOrNothing) {
    TempDir bin;
    ScopedEnv path("PATH", bin.path());
    EXPECT_EQ(system_terminal_program(), std::nullopt);
    add_program(bin / "xterm");
    EXPECT_EQ(system_terminal_program(), "xterm");
    // Both terminals now sit in the same folder, so PATH order cannot decide: konsole is preferred
    // over xterm by the function's own order.
    add_program(bin / "konsole");
    EXPECT_EQ(system_terminal_program(), "konsole");
}

// --- desktop entries

std::string entry_with_exec(const std::string& exec) {
    // The Exec text goes in unescaped, so cases must carry the escapes of the file format
    // themselves.
    return "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + exec + "\n";
}

TEST(DesktopEntry, ExecIsSplitByItsQuotingAndFieldCodesAreDropped) {
    struct Case {
        std::string exec;
        std::string program;
        std::vector<std::string> args;
        // The command as displayed: without the path placeholder, and with quotes put back where
        // an argument needs them.
        std::string shown;
    };
    // A file or URL code becomes "{path}", also inside an argument, while %i, %c and %k vanish. An
    // argument that was only such a code goes away, but "--name=%c" leaves "--name=" and a quoted
    // "" stays as an empty argument. "%%" gives "%", and a percent sign before a space is kept.
    // Escapes are undone in two passes, first those of the file's values, then those of the
    // quoting: \\" becomes \" and then a plain quote. The first pass precedes splitting, so
    // "env\sFOO=1" yields two words.
    const std::vector<Case> cases = {
        {"code %F", "code", {"{path}"}, "code"},
        {"/usr/share/code/code --unity-launch %U",
         "/usr/share/code/code",
         {"--unity-launch", "{path}"},
         "/usr/share/code/code --unity-launch"},
        {"zed", "zed", {}, "zed"},
        {"app %i %c %k --name=%c", "app", {"--name="}, "app --name="},
        {"app --file=%f", "app", {"--file={path}"}, "app --file="},
        {"app 100%%", "app", {"100%"}, "app 100%"},
        {"app 50% off", "app", {"50%", "off"}, "app 50% off"},
        {"\"/opt/My Editor/bin/editor\" --new-window %f",
         "/opt/My Editor/bin/editor",
         {"--new-window", "{path}"},
         "\"/opt/My Editor/bin/editor\" --new-window"},
        {"sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"",
         "sh",
         {"-c", "echo \"hi\" $HOME"},
         "sh -c \"echo \\\"hi\\\" \\$HOME\""},
        {"app \"\" last", "app", {"", "last"}, "app \"\" last"},
        {"flatpak run --command=code com.visualstudio.code @@ %F @@",
         "flatpak",
         {"run", "--command=code", "com.visualstudio.code", "@@", "{path}", "@@"},
         "flatpak run --command=code com.visualstudio.code @@ @@"},
        {"env\\sFOO=1 app", "env", {"FOO=1", "app"}, "env FOO=1 app"},
    };
    for (const auto& c : cases) {
        const auto entry = parse_desktop_entry(entry_with_exec(c.exec));
        ASSERT_TRUE(entry.ok()) << c.exec << ": " << entry.error();
        EXPECT_EQ(entry->program, c.program) << c.exec;
        EXPECT_EQ(entry->args, c.args) << c.exec;
        EXPECT_EQ(entry->exec, c.shown) << c.exec;
        EXPECT_EQ(entry->name, "Tool");
    }
}

TEST(DesktopEntry, OnlyTheUnlocalisedKeysOfTheDesktopEntryGroupCount) {
    // Each line sets a trap: an Exec in an earlier group, a translated Name before the plain one,
    // spaces around the equals sign, carriage returns at line ends, and a second Exec, which loses
    // to the first.
    const auto entry = parse_desktop_entry(
        "# a comment\n"
        "[Desktop Action new-window]\nName=New Window\nExec=wrong --action\n\n"
        "[Desktop Entry]\r\n"
        "Name[de]=Werkzeug\r\n"
        "Name = Visual Studio Code \r\n"
        "Exec=/usr/bin/code %F\r\n"
        "Exec=/second/exec\r\n"
        "Type=Application\r\n");
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(entry->name, "Visual Studio Code");
    EXPECT_EQ(entry->program, "/usr/bin/code");
    EXPECT_EQ(entry->args, std::vector<std::string>{"{path}"});
}

TEST(DesktopEntry, WithoutANameTheNameIsEmptyForTheCallerToFillIn) {
    // There is no Type line either, and that is accepted; a Type that is present but not
    // Application is refused, as the Link case below shows.
    const auto entry = parse_desktop_entry("[Desktop Entry]\nExec=tool\n");
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(entry->name, "");
    EXPECT_EQ(entry->program, "tool");
}

TEST(DesktopEntry, EntriesThatStartNothingAreRefusedWithAReason) {
    struct Case {
        std::string text;
        std::string error;
    };
    // What counts is whether a program is left after parsing: "%U" alone leaves no words and "\"\"
    // %f" leaves an empty program name, so both are reported like a missing Exec. An Exec in
    // another group does not help.
    const std::vector<Case> cases = {
        {"", "无法读取应用程序: 没有 [Desktop Entry] 组"},
        {"[Other]\nExec=tool\n", "无法读取应用程序: 没有 [Desktop Entry] 组"},
        {"[Desktop Entry]\nType=Link\nURL=https://example.com\nExec=tool\n",
         "无法读取应用程序: 类型不是 Application"},
        {"[Desktop Entry]\nType=Application\nName=Tool\n", "无法读取应用程序: 没有 Exec 条目"},
        {"[Desktop Entry]\nExec=   \n", "无法读取应用程序: 没有 Exec 条目"},
        {"[Desktop Entry]\nExec=%U\n", "无法读取应用程序: 没有 Exec 条目"},
        {"[Desktop Entry]\nExec=\"\" %f\n", "无法读取应用程序: 没有 Exec 条目"},
        {"[Desktop Entry]\nExec=\"/opt/tool --flag\n", "无法读取应用程序: Exec 条目的引号没有闭合"},
        {"[Desktop Entry]\nName=Tool\n[Other]\nExec=tool\n", "无法读取应用程序: 没有 Exec 条目"},
    };
    for (const auto& c : cases) {
        const auto entry = parse_desktop_entry(c.text);
        ASSERT_FALSE(entry.ok()) << c.text;
        EXPECT_EQ(entry.error(), c.error) << c.text;
    }
}

TEST(DesktopEntry, ReadsRegularFilesAndRefusesOthersWithoutBlocking) {
    TempDir dir;
    testing::write_file(dir / "code.desktop",
                        "[Desktop Entry]\nName=VS Code\nExec=code --new-window %F\n");
    const auto read = read_desktop_entry(dir / "code.desktop");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->name, "VS Code");
    EXPECT_EQ(read->program, "code");
    EXPECT_EQ(read->args, (std::vector<std::string>{"--new-window", "{path}"}));

    EXPECT_EQ(read_desktop_entry(dir / "missing.desktop").error(),
              "无法读取应用程序: No such file or directory (os error 2)");
    EXPECT_EQ(read_desktop_entry(dir.path()).error(), "无法读取应用程序: 不是普通文件");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe.desktop").c_str(), 0600), 0);
    EXPECT_EQ(read_desktop_entry(dir / "pipe.desktop").error(), "无法读取应用程序: 不是普通文件");
    // The entry at the top is valid and the 2,097,152 filler characters form one comment line, so
    // size is the only ground for refusal.
    testing::write_file(dir / "huge.desktop",
                        "[Desktop Entry]\nExec=tool\n" + std::string(2 << 20, '#'));
    EXPECT_EQ(read_desktop_entry(dir / "huge.desktop").error(), "无法读取应用程序: 文件过大");
}

}  // namespace
}  // namespace orvik
