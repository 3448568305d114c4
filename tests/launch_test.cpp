/*
 * Exercises the starting of editors and terminals with real child processes, using fake shell
 * programs in place of installed ones. FakeBin takes over PATH, and each fake leaves its pid and
 * arguments in files; recorded_args and reaped poll for those files, because a child runs on its
 * own time. Launch scripts go to a folder picked from XDG_RUNTIME_DIR or TMPDIR, so tests that
 * write scripts point these variables at temporary folders first. Some tests enter through the
 * command table with JSON arguments, the others call the launch functions directly.
 */
#include "lib/launch/launch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include "lib/base/system_error.hpp"
#include "page/system_commands.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;
using testing::TempDir;

// --- fake programs

// A folder of fake programs that becomes the whole PATH, so no real editor
// or terminal of the machine is ever found or started.
class FakeBin {
public:
    FakeBin() : path_env_("PATH", bin_.path()) {}

    std::string dir() const { return bin_.path(); }
    // The file appears once the fake has stored its arguments, so tests read its absence as the
    // sign that the program was not started.
    std::string record_of(const std::string& name) const { return out_ / (name + ".args"); }
    std::string pid_of(const std::string& name) const { return out_ / (name + ".pid"); }

    // A program that writes its pid and its arguments (NUL-separated, so any
    // byte survives), then runs `then`, then exits with `status`.
    std::string add(const std::string& name, int status = 0, const std::string& then = "") {
        const std::string record = record_of(name);
        const std::string program = bin_ / name;
        // The script sets its own PATH, since the inherited one holds only the fakes and mv or
        // sleep would not be found. Arguments go to a .part file that is renamed when complete, so
        // a reader that sees the record sees all of it. Without arguments the redirection still
        // leaves an empty record, which tells such a run apart from no run.
        testing::write_file(program, "#!/bin/bash\nPATH=/usr/bin:/bin\necho $$ > '" + pid_of(name) +
                                         "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                         record + ".part'\nmv '" + record + ".part' '" + record +
                                         "'\n" + then + "\nexit " + std::to_string(status) + "\n");
        ::chmod(program.c_str(), 0755);
        return program;
    }

private:
    TempDir bin_;
    // Kept apart from bin_, so the record files do not sit in the folder that is searched as PATH.
    TempDir out_;
    // Has to stay declared after bin_: members are built in declaration order and the constructor
    // reads bin_.path() for this one. Destruction runs in reverse, so it also goes before the
    // folder it names.
    testing::ScopedEnv path_env_;
};

// Polls for something a child process does on its own time; the bound only
// keeps a broken build from hanging.
template <typename Condition>
bool eventually(Condition condition) {
    // 2000 rounds with a sleep of 10 ms make at least 20 seconds before giving up. The check after
    // the loop catches a change that came during the last sleep.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::vector<std::string> recorded_args(const std::string& record) {
    if (!eventually([&] { return testing::exists(record); })) {
        // An empty list is also what a run without arguments gives, so the failure is recorded
        // here to tell the two apart.
        ADD_FAILURE() << "the fake program never ran: " << record;
        return {};
    }
    const std::string text = testing::read_file(record);
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends with a NUL, so splitting at the NULs keeps empty arguments: "-e", NUL,
    // NUL gives "-e" and "". An empty record gives an empty list.
    for (std::size_t end = text.find('\0'); end != std::string::npos;
         end = text.find('\0', start)) {
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// A reaped child has no /proc entry; a zombie keeps one.
bool reaped(const std::string& pid_file) {
    if (!eventually([&] { return testing::exists(pid_file); })) return false;
    // echo ends the pid with a newline. Left in place, it would make a /proc path that names
    // nothing, and the check below would succeed at once.
    std::string pid = testing::read_file(pid_file);
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return eventually([&] { return !testing::exists("/proc/" + pid); });
}

CommandTable system_table() { return testing::page_commands(); }

// --- editors

TEST(LaunchEditor, PlaceholdersAreReplacedEverywhereAndNothingElseChanges) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::vector<std::string> expected;
    };
    // Only the exact text {path} is replaced; {PATH} and the unclosed {path stay as they are.
    // Inserted text is not scanned again, so the folder /odd/{path} comes out unchanged instead of
    // being expanded a second time.
    const std::vector<Case> cases = {
        {{"{path}"}, "/home/u/my project", {"/home/u/my project"}},
        {{"{path}{path}"}, "/p", {"/p/p"}},
        {{"--goto", "{path}/src/main.rs:1", "x={path},y={path}"},
         "/p",
         {"--goto", "/p/src/main.rs:1", "x=/p,y=/p"}},
        {{"-n", "{PATH}", "{path", "path}"}, "/p", {"-n", "{PATH}", "{path", "path}"}},
        {{"{path}"}, "/odd/{path}", {"/odd/{path}"}},
        {{}, "/p", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand_path_placeholders(c.args, c.path), c.expected) << c.path;
    }
}

TEST(LaunchEditor, StartsTheEditorDirectlyWithTheExpandedArgumentsAndReapsIt) {
    FakeBin bin;
    bin.add("code");
    TempDir projects;
    // The space and the $HOME would be split and expanded by a shell that got them unquoted, so
    // the exact match below shows that the name arrives as it is.
    const std::string folder = projects / "my project $HOME";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // nlohmann::json turns a braced list into an object when each item is a pair starting with a
    // string. The outer list is therefore the argument object, while the value of args, two plain
    // strings, becomes an array.
    auto result = system_table().invoke(
        "open_in_editor",
        {{"command", "code"}, {"args", {"{path}", "--add={path}/{path}"}}, {"path", folder}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->is_null());
    EXPECT_EQ(recorded_args(bin.record_of("code")),
              (std::vector<std::string>{folder, "--add=" + folder + "/" + folder}));
    EXPECT_TRUE(reaped(bin.pid_of("code")));
}

TEST(LaunchEditor, AnEmptyArgumentListStartsTheEditorWithoutTheFolder) {
    FakeBin bin;
    const std::string program = bin.add("subl");
    // By path as well as by name: a command with a slash is not searched for.
    for (const std::string& command : {std::string("subl"), program}) {
        ::unlink(bin.record_of("subl").c_str());
        // The record of the round before was unlinked above, so recorded_args waits for this start
        // instead of reading the old file.
        auto started = open_in_editor(command, {}, "/tmp");
        ASSERT_TRUE(started.ok()) << started.error();
        EXPECT_EQ(recorded_args(bin.record_of("subl")), std::vector<std::string>{}) << command;
    }
}

TEST(LaunchEditor, RefusesEmptyCommandsAndReportsStartFailures) {
    FakeBin bin;
    bin.add("code");
    const std::string not_found = "无法启动编辑器: " + system_error_text(ENOENT);
    // The entry with the NUL gives its length because a plain C string would stop there. Its six
    // bytes are code, a NUL and x, and it fails with EINVAL instead of starting the installed
    // code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "编辑器命令为空"},
        {"  ", "编辑器命令为空"},
        {"\t\n", "编辑器命令为空"},
        {"\xE3\x80\x80", "编辑器命令为空"},  // ideographic space
        // The command is used untrimmed, so the space is part of the name.
        {"code ", not_found},
        {" code", not_found},
        {"no-such-editor", not_found},
        {bin.dir() + "/missing", not_found},
        {std::string("code\0x", 6), "无法启动编辑器: " + system_error_text(EINVAL)},
    };
    for (const auto& [command, message] : cases) {
        auto result = open_in_editor(command, {"{path}"}, "/tmp");
        ASSERT_FALSE(result.ok()) << command;
        EXPECT_EQ(result.error(), message) << command;
    }
    // A NUL in the folder or an argument, even a folder no argument names.
    const std::string nul(1, '\0');
    const std::vector<std::pair<std::vector<std::string>, std::string>> nul_cases = {
        {{"{path}"}, "/p" + nul + "q"},
        {{}, "/p" + nul},
        {{"--x" + nul, "{path}"}, "/tmp"},
    };
    for (const auto& [args, path] : nul_cases) {
        auto result = open_in_editor("code", args, path);
        ASSERT_FALSE(result.ok());
        // A path with a NUL in it names no folder either, yet the answer is the NUL error and not
        // the one for a missing folder.
        EXPECT_EQ(result.error(), "无法启动编辑器: Invalid argument (os error 22)");
    }
    EXPECT_FALSE(testing::exists(bin.record_of("code")));
}

// --- the launch script

TEST(LaunchScript, RemovesItselfEntersTheFolderAndRunsTheCommandAsGiven) {
    // The paths stand in double quotes, where bash still gives meaning to the double quote, $, the
    // backtick and the backslash; each gets a backslash, so $c becomes \$c. The command is pasted
    // in untouched, outer spaces included. rm comes before cd, so the script is gone even when cd
    // fails and the script exits with 1.
    EXPECT_EQ(launch_script_text("/run/user/1/orvik/launch-1.command", "/p/a \"b\" $c `d` \\e",
                                 "  npm run dev "),
              "#!/bin/bash\nrm -f -- \"/run/user/1/orvik/launch-1.command\"\n"
              "cd -- \"/p/a \\\"b\\\" \\$c \\`d\\` \\\\e\" || exit 1\n  npm run dev \n");
}

// Runs a written script with bash the way a terminal would, from `from`
// when given; the exit status.
int run_script(const std::string& script, const std::string& from = "") {
    // Both paths are put in single quotes, so neither may contain one. Oddly named project folders
    // do not reach this command line, as they are written inside the script.
    const std::string enter = from.empty() ? "" : "cd '" + from + "' && ";
    const int status = std::system((enter + "/bin/bash '" + script + "' 2>/dev/null").c_str());
    // A shell ended by a signal, or a failed system call, gives -1, which cannot be taken for an
    // exit status because those lie between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LaunchScript, EntersOddlyNamedFoldersLiterally) {
    TempDir projects;
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    // With no runtime folder the scripts land below TMPDIR, which is this test's own folder.
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    const std::string out = projects / "pwd.out";
    for (const std::string name :
         {"with space", "quote\"d", "dollar$HOME", "$(touch pwned)", "back`id`tick", "back\\slash",
          "ends with\\", "new\nline", "'single' & !bang; *"}) {
        const std::string folder = projects / name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << name;
        // printf %s adds no newline, so the output must equal the folder name byte for byte, even
        // for the name with a line break in it. The output file lies outside the odd folder, which
        // keeps its own quoting simple.
        auto script = write_launch_script(folder, "printf %s \"$PWD\" > '" + out + "'");
        ASSERT_TRUE(script.ok()) << script.error();
        EXPECT_EQ(run_script(script.value()), 0) << name;
        EXPECT_EQ(testing::read_file(out), folder) << name;
        EXPECT_FALSE(testing::exists(script.value())) << name;
    }
    EXPECT_FALSE(testing::exists(projects / "pwned"));
}

// A folder given by a relative name that looks like an option of cd (as an
// agent may store it) is still a folder.
TEST(LaunchScript, FoldersNamedLikeOptionsAreEnteredNotObeyed) {
    TempDir projects;
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    // If cd took the name as an option, it would be left without a folder and go to HOME. HOME is
    // a different folder from the expected one, so that mistake shows up in pwd.out.
    testing::ScopedEnv home("HOME", tmp.path());
    const std::string out = projects / "pwd.out";
    for (const std::string name : {"-P", "-L", "-e", "--", "-P -L", "-@"}) {
        ASSERT_EQ(::mkdir((projects / name).c_str(), 0755), 0) << name;
        auto script = write_launch_script(name, "printf %s \"$PWD\" > '" + out + "'");
        ASSERT_TRUE(script.ok()) << script.error();
        // The names are relative and resolve only from the projects folder, so bash has to start
        // there. After the cd, $PWD holds the absolute path.
        EXPECT_EQ(run_script(script.value(), projects.path()), 0) << name;
        EXPECT_EQ(testing::read_file(out), projects / name) << name;
    }
}

TEST(LaunchScript, ANulInTheFolderOrCommandIsRefusedBeforeAnythingIsWritten) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    FakeBin bin;
    bin.add("xterm");
    const std::string nul(1, '\0');
    // A C string would lose everything from the NUL on, so "make" with a NUL behind it would run
    // as plain make and "/p" would stand for a longer path. The launch is refused instead of being
    // cut short.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/p" + nul + "/q", "make"},
        {nul, "make"},
        {"/tmp", "make" + nul + "; rm -rf ~"},
        {"/tmp", "make\n" + nul},
    };
    for (const auto& [dir, command] : cases) {
        auto script = write_launch_script(dir, command);
        ASSERT_FALSE(script.ok());
        EXPECT_EQ(script.error(), "Invalid argument (os error 22)");
        auto launched = run_in_terminal({"system", ""}, dir, command);
        ASSERT_FALSE(launched.ok());
        EXPECT_EQ(launched.error(), "Invalid argument (os error 22)");
    }
    // The launch folder is created on demand, so its absence shows that the refusal came before
    // the first file step.
    EXPECT_FALSE(testing::exists(tmp / "orvik-launch"));
    EXPECT_FALSE(testing::exists(bin.record_of("xterm")));
}

TEST(LaunchScript, AMissingFolderEndsTheScriptWithStatusOneBeforeTheCommand) {
    TempDir projects;
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    // Writing the script succeeds although the folder is missing; the script's own cd finds out.
    // Its `|| exit 1` then keeps the command from running in whatever folder the shell was started
    // in.
    auto script = write_launch_script(projects / "gone", "touch '" + (projects / "ran") + "'");
    ASSERT_TRUE(script.ok()) << script.error();
    EXPECT_EQ(run_script(script.value()), 1);
    EXPECT_FALSE(testing::exists(projects / "ran"));
}

TEST(LaunchScript, EachLineOfACommandRunsInTurnInTheFolder) {
    TempDir project;
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    ::mkdir((project / "sub").c_str(), 0755);
    // One shell runs all the lines, so the second appends to the file of the first, and cd sub
    // decides where where.txt lands.
    auto script = write_launch_script(project.path(),
                                      "echo one > first.txt\n"
                                      "echo two >> first.txt\n"
                                      "cd sub && pwd > where.txt\n");
    ASSERT_TRUE(script.ok()) << script.error();
    EXPECT_EQ(run_script(script.value()), 0);
    EXPECT_EQ(testing::read_file(project / "first.txt"), "one\ntwo\n");
    EXPECT_EQ(testing::read_file(project / "sub/where.txt"), project / "sub\n");
}

TEST(LaunchScript, IsANewPrivateExecutableFileNamedAfterTheMillisecond) {
    TempDir tmp;
    const std::string base = tmp / "nested/deeper";
    // Neither nested nor deeper exists yet, so writing a script has to create the whole chain. The
    // trailing slash must not turn into a double one in the resulting path.
    testing::ScopedEnv tmpdir("TMPDIR", base + "/");
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(launch_folder(), base + "/orvik-launch");

    using namespace std::chrono;
    const auto now = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    // The clock is read before the first script and again after the last, so each stamp has to lie
    // in between. Both ends count, because all the launches may fall into a single millisecond.
    const auto before = now();
    // Several launches in a row land in the same millisecond more often than
    // not; none may replace another's script.
    std::vector<std::string> scripts;
    for (int i = 0; i < 8; ++i) {
        auto script = write_launch_script("/tmp", "echo " + std::to_string(i));
        ASSERT_TRUE(script.ok()) << script.error();
        scripts.push_back(script.value());
    }
    const auto after = now();

    const std::string folder = base + "/orvik-launch/";
    struct stat folder_info {};
    ASSERT_EQ(::stat(folder.c_str(), &folder_info), 0);
    // The mask 07777 covers the setuid, setgid and sticky bits along with the permissions, so the
    // mode must be 0700 and nothing more.
    EXPECT_EQ(folder_info.st_mode & 07777, 0700u);
    // A second number keeps scripts of the same millisecond apart: launch-5.command and
    // launch-5-1.command both match, launch-5-0.command does not.
    const std::regex name(R"(launch-(\d+)(-[1-9]\d*)?\.command)");
    for (int i = 0; i < 8; ++i) {
        const std::string& script = scripts[static_cast<std::size_t>(i)];
        ASSERT_EQ(script.substr(0, folder.size()), folder);
        const std::string file = script.substr(folder.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_match(file, match, name)) << script;
        const long long ms = std::stoll(match[1]);
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
        // All eight files are read after the last one was written, so each still holding its own
        // number shows that no later launch overwrote it. The expected text needs the script's
        // path because the script removes itself by that name.
        EXPECT_EQ(testing::read_file(script),
                  launch_script_text(script, "/tmp", "echo " + std::to_string(i)));
        struct stat info {};
        ASSERT_EQ(::stat(script.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << script;
    }
    for (std::size_t i = 1; i < scripts.size(); ++i) {
        EXPECT_NE(scripts[i], scripts[i - 1]);
    }
}

TEST(LaunchScript, TheLaunchFolderIsInTheRuntimeFolderElseTmpdirElseTmp) {
    TempDir runtime;
    const std::optional<std::string> unset;
    struct Case {
        std::optional<std::string> runtime_dir;
        std::optional<std::string> tmpdir;
        std::string folder;
    };
    // A usable runtime folder comes first and gets the subfolder orvik. Otherwise TMPDIR gets
    // orvik-launch, with /tmp in its place when it is unset or empty. Trailing slashes are dropped
    // before joining, so "/var/tmp//" gives /var/tmp/orvik-launch and "/" gives /orvik-launch.
    const std::vector<Case> cases = {
        {unset, unset, "/tmp/orvik-launch"},
        {unset, "", "/tmp/orvik-launch"},
        {unset, "/var/tmp", "/var/tmp/orvik-launch"},
        {unset, "/var/tmp//", "/var/tmp/orvik-launch"},
        {unset, "/", "/orvik-launch"},
        {runtime.path(), "/var/tmp", runtime / "orvik"},
        {runtime.path() + "/", unset, runtime / "orvik"},
        // Only a folder that exists counts, named by an absolute path.
        {runtime / "missing", "/var/tmp", "/var/tmp/orvik-launch"},
        {"", "/var/tmp", "/var/tmp/orvik-launch"},
        {"relative", "/var/tmp", "/var/tmp/orvik-launch"},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", c.runtime_dir);
        testing::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(launch_folder(), c.folder)
            << c.runtime_dir.value_or("(unset)") << " " << c.tmpdir.value_or("(unset)");
    }
}

TEST(LaunchScript, ScriptsGoIntoAPrivateFolderOfTheRuntimeFolder) {
    TempDir runtime;
    // TMPDIR is left as it is, since an existing runtime folder is preferred to it.
    testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path());
    auto script = write_launch_script("/tmp", "true");
    ASSERT_TRUE(script.ok()) << script.error();
    // rfind with position 0 can match only at the very start, so a result of 0 means that the path
    // begins with this prefix.
    EXPECT_EQ(script.value().rfind(runtime / "orvik/launch-", 0), 0u) << script.value();
    struct stat info {};
    ASSERT_EQ(::stat((runtime / "orvik").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(LaunchScript, FileStepFailuresReturnTheSystemTextAlone) {
    TempDir tmp;
    FakeBin bin;
    bin.add("xterm");
    testing::write_file(tmp / "a-file", "");
    // A plain file stands where a folder is needed, so creating orvik-launch below it fails with
    // ENOTDIR. Unlike a permission error, this also happens when the tests run as root.
    testing::ScopedEnv tmpdir("TMPDIR", tmp / "a-file");
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    auto script = write_launch_script("/tmp", "true");
    ASSERT_FALSE(script.ok());
    EXPECT_EQ(script.error(), system_error_text(ENOTDIR));

    auto launched = run_in_terminal({"system", ""}, "/tmp", "true");
    ASSERT_FALSE(launched.ok());
    // The text has no terminal prefix here: the prefix goes with a terminal that could not be
    // started, and this launch ended before one was tried.
    EXPECT_EQ(launched.error(), system_error_text(ENOTDIR));
    EXPECT_FALSE(testing::exists(bin.record_of("xterm")));
}

// /tmp is shared: a launch folder planted there by another user could have
// its scripts swapped before the terminal reads them, or, refused, would
// stop every launch.
TEST(LaunchScript, ALaunchFolderTakenBySomeoneElseIsPassedOverForAPrivateOne) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    const std::string folder = tmp / "orvik-launch";
    // mkdir's mode is reduced by the umask, so it takes the chmod that follows to open the folder
    // to everyone.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    auto own = write_launch_script("/tmp", "true");
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(own.value().rfind(folder + "/", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);  // our own, made private
    ::unlink(own.value().c_str());

    // Whatever else holds the name: a file, a link to elsewhere, another
    // user's folder (whose owner only root can fake).
    struct Taker {
        const char* what;
        // take plants the obstacle and returns false when it could not. untouched gets what lstat
        // says about the name afterwards and tells whether the obstacle is still there as planted.
        std::function<bool()> take;
        std::function<bool(const struct stat&)> untouched;
    };
    // The order matters, because each take first removes what the one before it left. The first
    // uses rmdir on the real launch folder, which is empty since its script was unlinked; the
    // second unlinks the file and the third unlinks the link.
    const std::vector<Taker> takers = {
        {"file",
         [&] {
             if (::rmdir(folder.c_str()) != 0) return false;
             testing::write_file(folder, "");
             return true;
         },
         [](const struct stat& held) { return S_ISREG(held.st_mode); }},
        {"link",
         [&] {
             // The link leads to a folder that this process created itself, so following it would
             // find an owner that fits. The name has to be judged without following links.
             return ::unlink(folder.c_str()) == 0 &&
                    ::symlink(tmp.path().c_str(), folder.c_str()) == 0;
         },
         [](const struct stat& held) { return S_ISLNK(held.st_mode); }},
        {"another user's folder",
         [&] {
             return ::unlink(folder.c_str()) == 0 && ::mkdir(folder.c_str(), 0777) == 0 &&
                    ::chown(folder.c_str(), 65534, 65534) == 0;
         },
         [&](const struct stat& held) {
             // Besides keeping its owner the folder must be empty, which shows that no script was
             // put into it.
             return S_ISDIR(held.st_mode) && held.st_uid == 65534 &&
                    testing::list_dir(folder).empty();
         }},
    };
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.what);
        if (!taker.take()) {
            // Under root each take has to succeed, so a failure there stops the test instead of
            // being skipped.
            ASSERT_NE(::geteuid(), 0u) << "could not plant the " << taker.what;
            continue;  // faking another owner needs root
        }
        auto first = write_launch_script("/tmp", "true");
        ASSERT_TRUE(first.ok()) << first.error();
        // Everything before the last slash is the folder in use. It is expected beside the taken
        // one, under the same name followed by a dash and a suffix.
        const std::string used = first.value().substr(0, first.value().rfind('/'));
        EXPECT_EQ(used.rfind(folder + "-", 0), 0u) << used;
        ASSERT_EQ(::lstat(used.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // Later launches of the run keep to it.
        auto second = write_launch_script("/tmp", "true");
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_EQ(second.value().substr(0, second.value().rfind('/')), used);
        // lstat describes the name itself; stat would follow the planted link and report the
        // folder behind it.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(taker.untouched(info));
    }
}

// --- terminals

TEST(LaunchTerminal, TheScriptIsHandedOverTheWayEachTerminalExpects) {
    const std::string script = "/tmp/orvik-launch/launch-1.command";
    using Args = std::vector<std::string>;
    // The form is chosen by the last path component, compared as a whole: /opt/kitty/bin/kitty is
    // treated like kitty, while kitty-ish is not and gets the general -e. foot and kitty take the
    // bare script, and gnome-terminal and wezterm need "--" in front of it.
    const std::vector<std::pair<std::string, Args>> cases = {
        {"gnome-terminal", {"--", script}},
        {"/usr/bin/gnome-terminal", {"--", script}},
        {"wezterm", {"start", "--", script}},
        {"foot", {script}},
        {"kitty", {script}},
        {"/opt/kitty/bin/kitty", {script}},
        {"xterm", {"-e", script}},
        {"konsole", {"-e", script}},
        {"alacritty", {"-e", script}},
        {"xfce4-terminal", {"-e", script}},
        {"x-terminal-emulator", {"-e", script}},
        {"my-terminal", {"-e", script}},
        {"kitty-ish", {"-e", script}},
    };
    for (const auto& [program, args] : cases) {
        EXPECT_EQ(terminal_arguments(program, script), args) << program;
    }
}

TEST(LaunchTerminal, ChoosesTheCustomCommandElseTheFirstSystemTerminalOnPath) {
    struct Case {
        TerminalConfig terminal;
        std::vector<std::string> installed;
        std::optional<std::string> chosen;
    };
    // System terminals have a fixed ranking, whatever the order of installation: konsole wins over
    // kitty and xterm. A custom command counts only when kind is exactly "custom" and something is
    // left after trimming, so "Custom" and a blank command both lead to the system search. It is
    // not looked up at this point: /opt/t/bin/term is chosen although no such program was set up.
    const std::vector<Case> cases = {
        {{"system", ""}, {"xterm", "kitty", "konsole"}, "konsole"},
        {{"system", ""}, {"gnome-terminal", "x-terminal-emulator"}, "x-terminal-emulator"},
        {{"", ""}, {"foot", "wezterm"}, "wezterm"},
        {{"system", "kitty"}, {"xterm"}, "xterm"},
        {{"custom", "  my-term \t"}, {"xterm"}, "my-term"},
        {{"custom", "/opt/t/bin/term"}, {}, "/opt/t/bin/term"},
        {{"custom", "   "}, {"alacritty", "xterm"}, "alacritty"},
        {{"custom", ""}, {"xfce4-terminal"}, "xfce4-terminal"},
        {{"Custom", "my-term"}, {"xterm"}, "xterm"},
        {{"iterm", "my-term"}, {"xterm"}, "xterm"},
        {{"system", ""}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh FakeBin, so PATH holds just the programs installed for that case.
        FakeBin bin;
        for (const auto& name : c.installed) bin.add(name);
        EXPECT_EQ(choose_terminal_program(c.terminal), c.chosen)
            << c.terminal.kind << "/" << c.terminal.command;
    }
}

TEST(LaunchTerminal, SystemTerminalsMustBeExecutableFiles) {
    // Two candidates are present but unusable. The folder has its execute bits set, so a test of
    // those bits alone would accept it; the other is a regular file with mode 0644. Both are
    // passed over and the search goes on to foot.
    FakeBin bin;
    ::mkdir((bin.dir() + "/x-terminal-emulator").c_str(), 0755);
    testing::write_file(bin.dir() + "/gnome-terminal", "#!/bin/bash\n");
    ::chmod((bin.dir() + "/gnome-terminal").c_str(), 0644);
    bin.add("foot");
    EXPECT_EQ(choose_terminal_program({"system", ""}), "foot");
}

TEST(LaunchTerminal, TheTerminalRunsTheScriptWhichRunsTheCommandInTheFolder) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    // The fake receives -e and the script, so "$2" is the script's path. bash runs it in the
    // foreground, so the command has ended before the terminal exits. The PATH that the fake sets
    // for itself is passed on to the script, whose rm depends on it.
    FakeBin bin;
    // Like a real terminal: runs what it was handed, then reports success.
    bin.add("x-terminal-emulator", 0, "/bin/bash \"$2\"");
    bin.add("xterm");
    TempDir projects;
    const std::string folder = projects / "app \"$x\"";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

    auto result = system_table().invoke("run_in_terminal",
                                        {{"terminal", {{"kind", "system"}, {"command", ""}}},
                                         {"dir", folder},
                                         {"command", "pwd > out.txt\necho done >> out.txt"}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->is_null());

    const auto args = recorded_args(bin.record_of("x-terminal-emulator"));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-e");
    EXPECT_EQ(args[1].rfind(tmp / "orvik-launch/launch-", 0), 0u) << args[1];
    EXPECT_EQ(testing::read_file(folder + "/out.txt"), folder + "\ndone\n");
    EXPECT_FALSE(testing::exists(args[1])) << "the script removes itself once run";
    EXPECT_FALSE(testing::exists(bin.record_of("xterm")));
}

TEST(LaunchTerminal, ACustomTerminalGetsTheScriptByItsOwnConvention) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    FakeBin bin;
    // xterm is a system candidate that has to stay unused; its missing record at the end shows
    // that neither custom start fell back to it.
    bin.add("xterm");
    const std::string gnome = bin.add("gnome-terminal");
    bin.add("wezterm");

    struct Case {
        std::string command;
        std::string record;
        std::vector<std::string> leading;
    };
    // The first command is a full path with blanks around it. After trimming it is still
    // recognised by its last component and gets "--".
    const std::vector<Case> cases = {
        {" " + gnome + " ", "gnome-terminal", {"--"}},
        {"wezterm", "wezterm", {"start", "--"}},
    };
    for (const auto& c : cases) {
        auto result = run_in_terminal({"custom", c.command}, "/tmp", "make run");
        ASSERT_TRUE(result.ok()) << result.error();
        auto args = recorded_args(bin.record_of(c.record));
        ASSERT_EQ(args.size(), c.leading.size() + 1) << c.command;
        // The script is the last argument for each terminal; once it is taken off, the rest must
        // be just that terminal's leading words.
        const std::string script = args.back();
        args.pop_back();
        EXPECT_EQ(args, c.leading);
        // These fakes exit without running the script, so it has not removed itself and can still
        // be read.
        EXPECT_EQ(testing::read_file(script), launch_script_text(script, "/tmp", "make run"));
    }
    EXPECT_FALSE(testing::exists(bin.record_of("xterm")));
}

TEST(LaunchTerminal, ReportsEmptyCommandsMissingTerminalsAndFailedStarts) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    FakeBin bin;
    bin.add("broken-term", 3);
    // $$ is the fake's own pid, so it dies by a signal and does not reach its exit 0. An end like
    // this counts as a failed start just as status 3 does.
    bin.add("crashing-term", 0, "kill -9 $$");
    const std::string not_found = "无法打开终端: " + system_error_text(ENOENT);
    struct Case {
        TerminalConfig terminal;
        std::string command;
        std::string message;
    };
    // The startup command is checked before the terminal, so an empty one is reported even with
    // broken-term configured. A blank custom terminal leads to the system search, which finds
    // nothing because neither fake bears the name of a known terminal. The failure text shows the
    // trimmed name: "  broken-term " is reported as broken-term.
    const std::vector<Case> cases = {
        {{"custom", "broken-term"}, "", "启动命令为空"},
        {{"system", ""}, " \n\t ", "启动命令为空"},
        // Nothing on PATH: no system terminal at all.
        {{"system", ""}, "make", not_found},
        {{"custom", " \t"}, "make", not_found},
        {{"custom", "no-such-term"}, "make", not_found},
        {{"custom", "  broken-term "}, "make", "终端 broken-term 打开失败"},
        {{"custom", "crashing-term"}, "make", "终端 crashing-term 打开失败"},
    };
    for (const auto& c : cases) {
        auto result = run_in_terminal(c.terminal, "/tmp", c.command);
        ASSERT_FALSE(result.ok()) << c.terminal.command;
        EXPECT_EQ(result.error(), c.message) << c.terminal.command;
    }
    // A terminal that failed has to be waited for too, or it would stay behind as a zombie.
    EXPECT_TRUE(reaped(bin.pid_of("broken-term")));
    EXPECT_TRUE(reaped(bin.pid_of("crashing-term")));
    // No terminal ran them, so the failed launches removed their scripts.
    EXPECT_EQ(testing::list_dir(tmp / "orvik-launch"), "");
}

TEST(LaunchTerminal, TheSystemTerminalsNameFillsTheFailureText) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    FakeBin bin;
    bin.add("konsole", 1);
    auto result = run_in_terminal({"system", ""}, "/tmp", "make");
    ASSERT_FALSE(result.ok());
    // The configuration names no program, so konsole can only come from the search on PATH.
    EXPECT_EQ(result.error(), "终端 konsole 打开失败");
}

TEST(LaunchTerminal, ATerminalStillRunningIsASuccessAndIsReapedWhenItEnds) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    FakeBin bin;
    // The fake loops until this file exists, which lets the test decide when the terminal ends.
    const std::string release = tmp / "release";
    // Keeps running, as terminals that own their window do, and then fails:
    // a late exit status does not count any more.
    bin.add("xterm", 1, "while [ ! -e '" + release + "' ]; do sleep 0.05; done");
    // The release file does not exist yet, so the fake is still looping when this returns. A
    // launch that waited for the terminal's exit would hang here.
    auto result = run_in_terminal({"system", ""}, "/tmp", "make");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(recorded_args(bin.record_of("xterm")).size(), 2u);
    // From here on the fake ends with status 1. The success was already returned, so what is left
    // to check is that the child is still waited for after the call is over.
    testing::write_file(release, "");
    EXPECT_TRUE(reaped(bin.pid_of("xterm")));
}

// A folder deleted while the window is open, a relative path and one that
// reads as an option start nothing, and each says why with a code the page
// can word in its own language.
TEST(LaunchFolder, OnlyAnExistingAbsoluteFolderIsLaunchedOrOpened) {
    TempDir tmp;
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    testing::ScopedEnv home("HOME", tmp.path());
    FakeBin bin;
    bin.add("xterm");
    bin.add("vim");
    // Made and removed again, so the path is well formed and absolute but no longer names a
    // folder.
    const std::string doomed = tmp / "doomed";
    ASSERT_EQ(::mkdir(doomed.c_str(), 0755), 0);
    ASSERT_EQ(::rmdir(doomed.c_str()), 0);
    testing::write_file(tmp / "a-file", "");
    struct Case {
        std::string path;
        std::string code;
        std::string message;
    };
    // A plain file counts as a missing folder. "~/doomed" is reported as missing and not as
    // relative, so the tilde is taken into account before the absolute check, yet the message
    // keeps the path as it was given. vim would read "-c:!touch pwned" as an option with a command
    // to run, so such a path must not get as far as the editor's arguments.
    const std::vector<Case> cases = {
        {doomed, "folderMissing", "文件夹不存在: " + doomed},
        {tmp / "a-file", "folderMissing", "文件夹不存在: " + (tmp / "a-file")},
        {"~/doomed", "folderMissing", "文件夹不存在: ~/doomed"},
        {"relative/dir", "folderNotAbsolute", "项目路径不是绝对路径: relative/dir"},
        {"-c:!touch pwned", "folderNotAbsolute", "项目路径不是绝对路径: -c:!touch pwned"},
        {"-", "folderNotAbsolute", "项目路径不是绝对路径: -"},
        {"", "folderNotAbsolute", "项目路径不是绝对路径: "},
    };
    for (const auto& c : cases) {
        auto launched = run_in_terminal({"system", ""}, c.path, "./start.sh");
        ASSERT_FALSE(launched.ok()) << c.path;
        EXPECT_EQ(launched.error(), c.message);
        EXPECT_EQ(launched.failure().code, c.code);
        EXPECT_EQ(launched.failure().detail, c.path);
        auto opened = open_in_editor("vim", {"{path}"}, c.path);
        ASSERT_FALSE(opened.ok()) << c.path;
        EXPECT_EQ(opened.error(), c.message);
        EXPECT_EQ(opened.failure().code, c.code);
    }
    EXPECT_FALSE(testing::exists(bin.record_of("xterm")));
    EXPECT_FALSE(testing::exists(bin.record_of("vim")));
    EXPECT_FALSE(testing::exists(tmp / "orvik-launch"));

    // "~" stands for the home folder, which exists.
    auto opened = open_in_editor("vim", {"{path}"}, "~");
    ASSERT_TRUE(opened.ok()) << opened.error();
    // The placeholder receives the expanded home folder, so the editor sees a real path instead of
    // "~".
    EXPECT_EQ(recorded_args(bin.record_of("vim")), std::vector<std::string>{tmp.path()});
}

// --- the bridge's argument errors

TEST(LaunchCommands, MalformedArgumentsAreRefusedBeforeAnythingRuns) {
    FakeBin bin;
    bin.add("code");
    const CommandTable table = system_table();
    struct Case {
        const char* command;
        json args;
        std::string message;
    };
    // The error names both the argument and the command it belongs to. In the third case the
    // command is empty as well, yet the missing path is what gets reported: the arguments are
    // decoded before the launch code makes its own checks. The expected texts are matched whole,
    // so a change in wording fails here.
    const std::vector<Case> cases = {
        {"open_in_editor",
         {{"command", "code"}, {"path", "/p"}},
         "invalid args `args` for command `open_in_editor`: command open_in_editor missing "
         "required key args"},
        {"open_in_editor",
         {{"command", "code"}, {"args", "{path}"}, {"path", "/p"}},
         "invalid args `args` for command `open_in_editor`: invalid type: string \"{path}\", "
         "expected a sequence"},
        {"open_in_editor",
         {{"command", ""}, {"args", json::array()}},
         "invalid args `path` for command `open_in_editor`: command open_in_editor missing "
         "required key path"},
        {"run_in_terminal",
         {{"dir", "/p"}, {"command", "make"}},
         "invalid args `terminal` for command `run_in_terminal`: command run_in_terminal missing "
         "required key terminal"},
        {"run_in_terminal",
         {{"terminal", "system"}, {"dir", "/p"}, {"command", "make"}},
         "invalid args `terminal` for command `run_in_terminal`: invalid type: string "
         "\"system\", expected struct TerminalConfig"},
        {"run_in_terminal",
         {{"terminal", json::object()}, {"dir", 1}, {"command", ""}},
         "invalid args `dir` for command `run_in_terminal`: invalid type: integer `1`, expected "
         "a string"},
    };
    for (const auto& c : cases) {
        auto result = table.invoke(c.command, c.args);
        ASSERT_FALSE(result.ok()) << c.args.dump();
        EXPECT_EQ(result.error(), c.message);
    }
    // The first two cases name a program that is on PATH, so its missing record shows that they
    // were turned down before a start.
    EXPECT_FALSE(testing::exists(bin.record_of("code")));
}

}  // namespace
}  // namespace orvik
