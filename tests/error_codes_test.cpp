// The codes the page gets beside a failure's text: the table as other tools
// read it, and every coded failure provoked through the page's verbs with its
// text, code and detail.

#include "lib/base/error_codes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/base/system_error.hpp"
#include "page/command_table.hpp"
#include "page/page_verbs.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;

// Reads the header as plain text and holds it against the compiled table. A tool that picks up
// entries line by line depends on their layout: an entry broken over two lines, or with a comment
// behind it, would not match the pattern and the counts would differ.
TEST(ErrorCodes, TheHeaderListsEachEntryOnALineOfItsOwn) {
    std::ifstream header(ORVIK_SOURCE_DIR "/src/lib/base/error_codes.hpp");
    ASSERT_TRUE(header) << "the header is not where the test looks for it";
    // The delimiter re is needed because the pattern itself contains )", which would end an
    // ordinary raw string. The first group takes the code, the second the text, in which a
    // backslash takes the next character with it so that an escaped quote does not end the match.
    const std::regex entry(R"re(^\s*\{"(\w+)", "((?:[^"\\]|\\.)*)"\},\s*$)re");
    std::vector<std::pair<std::string, std::string>> listed;
    for (std::string line; std::getline(header, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) listed.emplace_back(match[1], match[2]);
    }
    ASSERT_EQ(listed.size(), std::size(kErrorCodes));
    std::set<std::string> codes;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].first, kErrorCodes[i].code);
        // The characters are compared as they stand in the source, without undoing escapes, so the
        // texts have to be written without any.
        EXPECT_EQ(listed[i].second, kErrorCodes[i].text);
        EXPECT_TRUE(codes.insert(listed[i].first).second) << listed[i].first << " twice";
    }
}

// Detail, command and key are put into the places a code's text has for them. One pass matters
// because the detail may be a path: were the result searched again, a folder named {key} would be
// replaced too.
TEST(ErrorCodes, TextsAreFilledInOnePass) {
    struct Case {
        const char* code;
        const char* detail;
        const char* command;
        const char* key;
        const char* message;
    };
    // In missingKey both the command and the key occur twice in the result, so each occurrence is
    // filled, not just the first. saveFailed has a text that is nothing but the detail.
    const std::vector<Case> cases = {
        {"folderMissing", "/p", "", "", "文件夹不存在: /p"},
        // A detail that looks like a placeholder is put in as it is.
        {"folderMissing", "/{detail}/{key}", "", "", "文件夹不存在: /{detail}/{key}"},
        {"editorCommandEmpty", "", "", "", "编辑器命令为空"},
        {"invalidArgs", "bad", "verb", "arg", "invalid args `arg` for command `verb`: bad"},
        {"missingKey", "arg", "verb", "arg",
         "invalid args `arg` for command `verb`: command verb missing required key arg"},
        {"saveFailed", "Disk full", "", "", "Disk full"},
    };
    for (const auto& c : cases) {
        const ErrorCode* entry = nullptr;
        for (const auto& candidate : kErrorCodes) {
            if (candidate.code == c.code) entry = &candidate;
        }
        ASSERT_NE(entry, nullptr) << c.code;
        const Error error = entry->with(c.detail, c.command, c.key);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.detail, c.detail);
    }
}

// tag is for failures handed up from another step: a code already set is more exact than the
// general one and stays, together with its message. Without a code the failure takes that of the
// tag and keeps its message, which becomes the detail as well.
TEST(ErrorCodes, APassedOnFailureKeepsItsCodeAndAnUncodedOneTakesTheTag) {
    const Error coded = error_code("folderMissing").with("/p");
    EXPECT_EQ(error_code("saveFailed").tag(coded).code, "folderMissing");
    EXPECT_EQ(error_code("saveFailed").tag(coded).message, "文件夹不存在: /p");
    const Error tagged = error_code("saveFailed").tag(fail("No space left on device"));
    EXPECT_EQ(tagged.code, "saveFailed");
    EXPECT_EQ(tagged.message, "No space left on device");
    EXPECT_EQ(tagged.detail, "No space left on device");
}

// A failure as the page gets it, from one provoking call.
struct PageFailure {
    std::string what;
    // Called from the loop at the end of the test and not while the table is built, so each case
    // sets up and clears its own files and environment in turn.
    std::function<Error()> provoke;
    std::string message;
    std::string code;
    std::string detail;
};

// A failure that names a run, with the run's id (which depends on what ran
// before) put as "run-?".
Error without_run_id(Error error, const std::string& id) {
    // Works on its own copy of the error. The first occurrence in each of the two texts is
    // replaced, and a text without the id stays as it is, so a missing id shows up in the
    // comparison.
    for (std::string* text : {&error.message, &error.detail}) {
        if (const auto at = text->find(id); at != std::string::npos)
            text->replace(at, id.size(), "run-?");
    }
    return error;
}

Error failure_of(const CommandResult& result) {
    // A success becomes an error without a code, so the case fails in the comparison with a
    // readable message instead of asking a good result for its failure.
    if (result.ok()) return Error{"(it succeeded)"};
    return result.failure();
}

// The cases run in order and share the folders made here, so a case that puts something in the
// configuration folder has to remove it again. The last part holds the cases against kErrorCodes,
// so a new code needs either a case or an entry in not_provoked_here.
TEST(PageErrors, EveryCodedFailureReachesThePageWithItsTextCodeAndDetail) {
    testing::TempConfigHome home;
    testing::TempDir scratch;
    testing::ScopedEnv tmpdir("TMPDIR", scratch.path());
    testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
    // Runs keep their logs in the state folder.
    testing::ScopedEnv state_home("XDG_STATE_HOME", scratch / "state");
    // Made after the environment is set and destroyed before it is restored, since locals go in
    // reverse order; the verbs therefore do not outlive the folders they work in. The first
    // argument is left empty, and the dialog case below depends on there being no window.
    const PageVerbs verbs = make_page_verbs({}, mcp::make_mcp_state());
    auto command = [&verbs](const char* name, const json& args) {
        return failure_of(verbs.commands.invoke(name, args));
    };
    auto service = [&verbs](const char* name, const json& args) {
        return failure_of(verbs.services.invoke(name, args));
    };
    const std::string config_dir = home.config_dir();
    std::filesystem::create_directories(config_dir);
    const std::string folder = scratch / "project";
    std::filesystem::create_directories(folder);
    const std::string missing = scratch / "missing";
    const std::string no_such = system_error_text(ENOENT);
    const std::string is_a_directory = system_error_text(EISDIR);
    // A configuration folder whose writer lock cannot be opened: it is a folder.
    auto with_locked_out_writers = [&](const std::function<Error()>& run) {
        // Opening a folder for writing fails with EISDIR. It is removed again after the call,
        // because it would lock out the later cases that write.
        std::filesystem::create_directories(config_dir + "/.orvik.json.lock");
        const Error error = run();
        std::filesystem::remove(config_dir + "/.orvik.json.lock");
        return error;
    };
    // Another program that holds the catalogue's writer lock for the whole call.
    auto with_writer_lock_held_elsewhere = [&](const std::function<Error()>& run) {
        const std::string lock_path = config_dir + "/.orvik.json.lock";
        // The pipe tells the parent when the lock is taken. Without it the call could run before
        // the child gets that far and simply succeed.
        int ready[2];
        if (::pipe(ready) != 0) return Error{"(no pipe)"};
        const pid_t holder = ::fork();
        if (holder == 0) {
            // Opened after the fork, so the child alone holds this descriptor and the lock on it,
            // and its death releases the lock. The child leaves through _exit or the kill, so it
            // runs none of the destructors it inherited from the test.
            const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            const char held = ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        if (::read(ready[0], &held, 1) != 1) held = 0;
        // The child sleeps in pause until it is killed below, so the lock is not released while
        // run is going and the verb has to give up by itself. Reaping the child before the file is
        // removed makes sure that the lock is gone for the next case.
        const Error error = held ? run() : Error{"(the lock was not taken)"};
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        // Later cases make a folder of that name.
        std::filesystem::remove(lock_path);
        return error;
    };
    // orvik.json with `text` for the length of one call.
    auto with_config_text = [&](const std::string& text, const std::function<Error()>& run) {
        testing::write_file(home.config_file(), text);
        const Error error = run();
        std::filesystem::remove(home.config_file());
        return error;
    };
    const std::string backup = scratch / "backup.json";
    // An empty list of projects is enough to count as a backup. The next file has no known member
    // at all, and the one after it has a known member of the wrong type, which gives three
    // different outcomes.
    testing::write_file(backup, R"({"projects": []})");
    const std::string not_a_backup = scratch / "other.json";
    testing::write_file(not_a_backup, R"({"hello": 1})");
    const std::string broken_backup = scratch / "broken.json";
    testing::write_file(broken_backup, R"({"projects": 5})");
    const std::string failing_terminal = scratch / "failing-terminal";
    // Starts correctly and ends at once with status 1, which separates a terminal that fails from
    // one that cannot be started. The mode set below is needed to execute it.
    testing::write_file(failing_terminal, "#!/bin/sh\nexit 1\n");
    ::chmod(failing_terminal.c_str(), 0755);
    const json system_terminal = {{"kind", "system"}, {"command", ""}};
    const std::string empty_bin = scratch / "empty-bin";
    std::filesystem::create_directories(empty_bin);

    // The lambdas capture the locals above by reference, which holds because they are called
    // before the test returns. The strings after each call are the message, the code and the
    // detail; the detail is empty where the code says it all.
    const std::vector<PageFailure> cases = {
        // --- the bridge and the table of verbs
        {"an unknown command", [&] { return command("nope", json::object()); },
         "Command nope not found", "commandNotFound", "nope"},
        {"an unknown service", [&] { return service("nope", json::object()); },
         "Service nope not found", "serviceNotFound", "nope"},
        {"a missing argument", [&] { return command("export_config", json::object()); },
         "invalid args `targetPath` for command `export_config`: command export_config missing "
         "required key targetPath",
         "missingKey", "targetPath"},
        {"an argument of the wrong type",
         [&] {
             return command("export_config", {{"targetPath", 5}});
         },
         "invalid args `targetPath` for command `export_config`: invalid type: integer `5`, "
         "expected a string",
         "invalidArgs", "invalid type: integer `5`, expected a string"},
        {"a document the reader refuses",
         [&] {
             // The document arrives as parsed JSON, so the reader's message has no position. The
             // broken backup further down holds the same wrong value but is read from text, and
             // its message ends with a line and column.
             return command("save_config", {{"config", {{"projects", 5}}}});
         },
         "invalid args `config` for command `save_config`: invalid type: integer `5`, expected a "
         "sequence",
         "invalidArgs", "invalid type: integer `5`, expected a sequence"},
        {"a message that is no call",
         [&] {
             return read_verb_call({{"kind", "other"}, {"name", "load_config"}}).failure();
         },
         "malformed bridge message", "malformedMessage", ""},
        {"a later verb that never answers",
         [&] {
             // The verb drops its AnswerLater without calling it. invoke needs an answer by the
             // time it returns, so the lack of one is itself a failure.
             CommandTable table;
             table.add("later", answers_later([](const CommandArgs&, AnswerLater) {}));
             return failure_of(table.invoke("later", json::object()));
         },
         "the verb did not answer", "noAnswer", ""},
        {"a verb that throws",
         [&] {
             // run_verb_text catches the exception and takes what() as both message and detail, so
             // an exception in a verb reaches the page as an ordinary failure.
             const Command thrower = at_once([](const CommandArgs&) -> CommandResult {
                 throw std::runtime_error("out of room");
             });
             return run_verb_text(thrower, "thrower", json::object()).failure();
         },
         "out of room", "verbFailed", "out of room"},
        {"a dialog without a window", [&] { return service("dialog.open", json::object()); },
         "the window is not available", "noWindow", ""},

        // --- the configuration
        {"a configuration folder that cannot be made",
         [&] {
             // backup is a regular file, so a folder below it cannot be made and the system
             // answers ENOTDIR. The variable is put back when the lambda ends.
             testing::ScopedEnv xdg("XDG_CONFIG_HOME", backup);
             return command("load_config", json::object());
         },
         system_error_text(ENOTDIR), "configFolderFailed", system_error_text(ENOTDIR)},
        {"orvik.json that is a folder",
         [&] {
             std::filesystem::create_directories(home.config_file());
             const Error error = command("load_config", json::object());
             std::filesystem::remove(home.config_file());
             return error;
         },
         is_a_directory, "configUnreadable", is_a_directory},
        {"orvik.json that is not UTF-8",
         [&] { return with_config_text("\xff", [&] { return command("load_config", {}); }); },
         "stream did not contain valid UTF-8", "configNotUtf8", ""},
        {"orvik.json that is not a configuration",
         [&] { return with_config_text("{", [&] { return command("load_config", {}); }); },
         "配置文件解析失败: EOF while parsing an object at line 1 column 1", "configParseFailed",
         "EOF while parsing an object at line 1 column 1"},
        {"a save whose writer lock cannot be taken",
         [&] {
             return with_locked_out_writers([&] {
                 return command("save_config", {{"config", json::object()}});
             });
         },
         is_a_directory, "saveFailed", is_a_directory},
        {"a save while another program holds the writer lock for too long",
         [&] {
             return with_writer_lock_held_elsewhere([&] {
                 // Takes as long as the writer is willing to wait for the lock. Unlike the lock
                 // that cannot be opened, this has a code of its own, because trying again can
                 // help.
                 return command("save_config", {{"config", json::object()}});
             });
         },
         "项目目录正忙：另一个 Orvik 程序写入已超过 5 秒，本次未做任何更改，请重试",
         "catalogueBusy", ""},
        {"an export into a missing folder",
         [&] {
             return command("export_config", {{"targetPath", missing + "/b.json"}});
         },
         no_such, "exportFailed", no_such},
        {"a backup that cannot be read",
         [&] {
             return command("inspect_backup", {{"sourcePath", missing}});
         },
         "无法读取文件: " + no_such, "backupUnreadable", no_such},
        {"a backup the reader refuses",
         [&] {
             // In {"projects": 5} the number stands in column 14; the position given is 15, that
             // of the brace that ends it.
             return command("import_config", {{"sourcePath", broken_backup}});
         },
         "配置文件格式不正确: invalid type: integer `5`, expected a sequence at line 1 column 15",
         "backupInvalid", "invalid type: integer `5`, expected a sequence at line 1 column 15"},
        {"a file that is no backup",
         [&] {
             return command("inspect_backup", {{"sourcePath", not_a_backup}});
         },
         "配置文件格式不正确: 文件中没有任何 Orvik 配置项", "notABackup", ""},
        {"an import whose writer lock cannot be taken",
         [&] {
             return with_locked_out_writers([&] {
                 return command("import_config", {{"sourcePath", backup}});
             });
         },
         is_a_directory, "importFailed", is_a_directory},

        // --- launching
        {"a relative project folder",
         [&] {
             return command("open_in_editor",
                            {{"command", "true"}, {"args", json::array()}, {"path", "rel/p"}});
         },
         "项目路径不是绝对路径: rel/p", "folderNotAbsolute", "rel/p"},
        {"a missing project folder",
         [&] {
             return command("run_in_terminal",
                            {{"terminal", system_terminal}, {"dir", missing}, {"command", "ls"}});
         },
         "文件夹不存在: " + missing, "folderMissing", missing},
        {"an empty editor command",
         [&] {
             return command("open_in_editor",
                            {{"command", " "}, {"args", json::array()}, {"path", folder}});
         },
         "编辑器命令为空", "editorCommandEmpty", ""},
        {"an editor that cannot start",
         [&] {
             return command(
                 "open_in_editor",
                 {{"command", missing + "/editor"}, {"args", json::array()}, {"path", folder}});
         },
         "无法启动编辑器: " + no_such, "editorStartFailed", no_such},
        {"an empty launch command",
         [&] {
             return command("run_in_terminal",
                            {{"terminal", system_terminal}, {"dir", folder}, {"command", " "}});
         },
         "启动命令为空", "launchCommandEmpty", ""},
        {"a launch command holding a NUL",
         [&] {
             // The length 4 is given because a string made from the literal alone would end at the
             // NUL and be a plain ls.
             return command("run_in_terminal", {{"terminal", system_terminal},
                                                {"dir", folder},
                                                {"command", std::string("ls\0x", 4)}});
         },
         system_error_text(EINVAL), "launchScriptFailed", system_error_text(EINVAL)},
        {"no terminal program installed",
         [&] {
             testing::ScopedEnv path("PATH", empty_bin);
             return command("run_in_terminal",
                            {{"terminal", system_terminal}, {"dir", folder}, {"command", "ls"}});
         },
         "无法打开终端: " + no_such, "terminalNotFound", no_such},
        {"a terminal program that cannot start",
         [&] {
             // Message and detail are the same as for no terminal at all; the code alone tells a
             // named program that is missing from a search that found none.
             return command("run_in_terminal",
                            {{"terminal", {{"kind", "custom"}, {"command", missing + "/term"}}},
                             {"dir", folder},
                             {"command", "ls"}});
         },
         "无法打开终端: " + no_such, "terminalStartFailed", no_such},
        {"a terminal program that fails at once",
         [&] {
             // The detail is the terminal's command, since a program that started and then failed
             // leaves no system error to report.
             return command("run_in_terminal",
                            {{"terminal", {{"kind", "custom"}, {"command", failing_terminal}}},
                             {"dir", folder},
                             {"command", "ls"}});
         },
         "终端 " + failing_terminal + " 打开失败", "terminalFailed", failing_terminal},
        {"a desktop entry that cannot be read",
         [&] {
             return service("desktopEntry.read", {{"path", missing}});
         },
         "无法读取应用程序: " + no_such, "desktopEntryUnreadable", no_such},

        // --- runs in the run panel
        {"a run of a project the catalogue does not have",
         [&] {
             return with_config_text(R"({"projects": []})", [&] {
                 return command("run_start", {{"projectId", "gone"}});
             });
         },
         "项目不存在: gone", "projectNotFound", "gone"},
        {"a run that is not known",
         [&] {
             return command("run_stop", {{"runId", "run-none"}});
         },
         "Run not found: run-none", "runNotFound", "run-none"},
        {"forgetting a run that still goes",
         [&] {
             const json project = {
                 {"id", "p"},
                 {"title", "P"},
                 {"path", folder},
                 {"presets", {{{"id", "s"}, {"name", "S"}, {"command", "sleep 30"}}}},
                 {"defaultPresetId", "s"}};
             return with_config_text(json{{"projects", {project}}}.dump(), [&] {
                 auto started = verbs.commands.invoke("run_start", {{"projectId", "p"}});
                 if (!started) return started.failure();
                 const std::string id = (*started)["id"];
                 const Error error = without_run_id(command("run_forget", {{"runId", id}}), id);
                 // Stopped after the refusal is recorded, because the run has to be going when
                 // run_forget is called. Stopping it also keeps the sleep from outliving the case.
                 verbs.commands.invoke("run_stop", {{"runId", id}});
                 return error;
             });
         },
         "The run is still running: run-?", "runStillRunning", "run-?"},
        {"the log of a run that has none",
         [&] {
             // The project's folder is missing, so the start fails, yet the run is still listed
             // and can be asked for its log.
             const json project = {{"id", "p"},
                                   {"title", "P"},
                                   {"path", missing},
                                   {"presets", {{{"id", "s"}, {"name", "S"}, {"command", "true"}}}},
                                   {"defaultPresetId", "s"}};
             return with_config_text(json{{"projects", {project}}}.dump(), [&] {
                 // A run that could not start has no log.
                 verbs.commands.invoke("run_start", {{"projectId", "p"}});
                 const auto runs = verbs.commands.invoke("run_list", json::object()).value();
                 // The failed start gives no id to work with, so it is taken from the list.
                 // Earlier cases may have left runs there too, and the newest is expected at the
                 // end.
                 const std::string id = runs.back()["id"];
                 return without_run_id(command("run_open_log", {{"runId", id}}), id);
             });
         },
         "Run has no log: run-?", "runHasNoLog", "run-?"},
        {"the log of a run whose project has no editor",
         [&] {
             const json project = {{"id", "p"},
                                   {"title", "P"},
                                   {"path", folder},
                                   {"presets", {{{"id", "s"}, {"name", "S"}, {"command", "true"}}}},
                                   {"defaultPresetId", "s"}};
             // The editors list is given as empty, while the run does start here and has a log, so
             // the lack of an editor is the remaining obstacle.
             return with_config_text(
                 json{{"projects", {project}}, {"editors", json::array()}}.dump(), [&] {
                     auto started = verbs.commands.invoke("run_start", {{"projectId", "p"}});
                     if (!started) return started.failure();
                     return command("run_open_log", {{"runId", (*started)["id"]}});
                 });
         },
         "未配置编辑器", "editorNotConfigured", ""},

        // --- new project folders
        {"a folder name with a slash",
         [&] {
             return command("create_project_folder", {{"parent", folder}, {"name", "a/b"}});
         },
         "文件夹名称无效: a/b", "folderNameInvalid", "a/b"},
        {"a folder name that is taken",
         [&] {
             return command("create_project_folder",
                            {{"parent", scratch.path()}, {"name", "project"}});
         },
         "项目文件夹已存在: " + folder, "folderExists", folder},
        {"a parent that cannot be written",
         [&] {
             return command("create_project_folder", {{"parent", missing}, {"name", "x"}});
         },
         "无法创建项目文件夹: " + no_such, "folderCreateFailed", no_such},
        {"a template that is not there",
         [&] {
             // Parent and name are fine here; ENOENT comes from the template.
             return command("create_project_folder",
                            {{"parent", folder}, {"name", "from-template"}, {"template", missing}});
         },
         "无法复制模板: " + no_such, "templateCopyFailed", no_such},

        // --- questions about this machine
        {"a repository search from a missing folder",
         [&] {
             return command("scan_repositories", {{"root", missing}, {"scanId", "s"}});
         },
         "扫描文件夹失败: " + no_such, "scanFailed", no_such},
    };

    std::set<std::string> provoked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Error error = c.provoke();
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.detail, c.detail);
        // The expected code is noted, not the one received; a difference between the two has
        // already failed above.
        provoked.insert(c.code);
    }

    // Only the window gives these (its own verbs and the bridge's transport),
    // and fontconfig falls back to its built-in configuration rather than fail.
    // A run that cannot start at all needs a shell that is missing (see
    // run_manager_test), and libgit2 makes a repository in any folder it can write.
    const std::set<std::string> not_provoked_here = {
        "messageNotText", "callDropped",    "urlNotAllowed", "pathNotAbsolute",
        "pathNotValid",   "openFailed",     "paintFailed",   "colourNotFinite",
        "fontListFailed", "runStartFailed", "gitInitFailed",
    };
    for (const auto& entry : kErrorCodes) {
        const std::string code(entry.code);
        // A code in kErrorCodes must be in exactly one of the two sets. This check fails when it
        // is in neither, as with a new code that has no case yet.
        EXPECT_NE(provoked.count(code) + not_provoked_here.count(code), 0U)
            << code << " is provoked by no case";
        // Fails when a code is in both, which happens when a case is added for it and its name is
        // left in the other set.
        EXPECT_FALSE(provoked.count(code) && not_provoked_here.count(code)) << code;
    }
}

}  // namespace
}  // namespace orvik
