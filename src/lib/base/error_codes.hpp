#pragma once

// Every failure the page can be answered with has a stable code beside its
// text: the page words a failure in its own language by the code, and shows
// the text for a code it does not know. The texts are what agents, scripts
// and the page have always been answered with, and they are made only here.
// In a text, "{detail}" stands for the variable part (a system's text, a
// path, a name), which also travels beside the code as the failure's detail;
// "{command}" and "{key}" stand for the verb and the argument an argument
// error is about.
//
// Tools outside the program read this table as text: one entry per line,
// {"code", "text"}, after a comment that says when it is given.

#include <string_view>

#include "lib/base/result.hpp"

namespace orvik {

struct ErrorCode {
    std::string_view code;
    std::string_view text;

    // The failure with the placeholders of the text filled in.
    Error with(std::string_view detail = {}, std::string_view command = {},
               std::string_view key = {}) const;
    // A failure passed on from below keeps the code it has; one without gets
    // this code, its whole text becoming the detail. Only for codes whose
    // text is "{detail}" alone, so that no text changes on the way.
    Error tag(const Error& failure) const;
};

// clang-format off
inline constexpr ErrorCode kErrorCodes[] = {
    // --- the bridge and the table of verbs
    // A command name that is not in the table; the detail is the name.
    {"commandNotFound", "Command {detail} not found"},
    // A service name that is not in the table; the detail is the name.
    {"serviceNotFound", "Service {detail} not found"},
    // An argument the verb needs is missing; the detail is its name.
    {"missingKey", "invalid args `{detail}` for command `{command}`: command {command} missing required key {detail}"},
    // An argument has the wrong type or value; the detail says what is wrong with it.
    {"invalidArgs", "invalid args `{key}` for command `{command}`: {detail}"},
    // The page's message is not a call of a verb.
    {"malformedMessage", "malformed bridge message"},
    // The page's message is not text at all.
    {"messageNotText", "the bridge takes a JSON text"},
    // The window let a call go without answering it (it was closing).
    {"callDropped", "the shell dropped this call without an answer"},
    // A verb that answers later returned without answering.
    {"noAnswer", "the verb did not answer"},
    // A verb failed in a way it did not foresee (out of memory, say); the detail is what it said.
    {"verbFailed", "{detail}"},
    // A verb that needs the window was called without one.
    {"noWindow", "the window is not available"},

    // --- the configuration
    // The configuration folder cannot be found (no home folder) or made; the detail is why.
    {"configFolderFailed", "{detail}"},
    // orvik.json cannot be reached or read (no permission, a link to nowhere, not a file).
    {"configUnreadable", "{detail}"},
    // orvik.json is not UTF-8 text.
    {"configNotUtf8", "stream did not contain valid UTF-8"},
    // orvik.json does not read as a configuration; the detail is the reader's description and place.
    {"configParseFailed", "配置文件解析失败: {detail}"},
    // A save could not be written; the detail is the system's text.
    {"saveFailed", "{detail}"},
    // Another program held the catalogue's writer lock for the whole wait; nothing was written.
    {"catalogueBusy", "项目目录正忙：另一个 Orvik 程序写入已超过 5 秒，本次未做任何更改，请重试"},
    // An export could not be written; the detail is the system's text.
    {"exportFailed", "{detail}"},
    // A backup file cannot be read; the detail is the system's text.
    {"backupUnreadable", "无法读取文件: {detail}"},
    // A backup file does not read as a configuration; the detail is the reader's description.
    {"backupInvalid", "配置文件格式不正确: {detail}"},
    // A file that reads as JSON but holds nothing of a configuration.
    {"notABackup", "配置文件格式不正确: 文件中没有任何 Orvik 配置项"},
    // An import read its backup but could not store it; the detail is the system's text.
    {"importFailed", "{detail}"},

    // --- launching
    // A project path that is not absolute once "~" is expanded; the detail is the path.
    {"folderNotAbsolute", "项目路径不是绝对路径: {detail}"},
    // A project folder that does not exist; the detail is the path.
    {"folderMissing", "文件夹不存在: {detail}"},
    // The editor's command is empty.
    {"editorCommandEmpty", "编辑器命令为空"},
    // The editor could not be started; the detail is the system's text.
    {"editorStartFailed", "无法启动编辑器: {detail}"},
    // The launch command is empty.
    {"launchCommandEmpty", "启动命令为空"},
    // The launch script could not be written (a NUL in the folder or the command, the launch folder).
    {"launchScriptFailed", "{detail}"},
    // None of the known terminal programs is installed; the detail is the system's text.
    {"terminalNotFound", "无法打开终端: {detail}"},
    // The terminal program could not be started; the detail is the system's text.
    {"terminalStartFailed", "无法打开终端: {detail}"},
    // The terminal program failed at once; the detail is its name.
    {"terminalFailed", "终端 {detail} 打开失败"},
    // A chosen .desktop file cannot be read as an application; the detail says why.
    {"desktopEntryUnreadable", "无法读取应用程序: {detail}"},

    // Neither the project nor the configuration names an editor that exists.
    {"editorNotConfigured", "未配置编辑器"},

    // --- runs in the run panel
    // A run's project is not in the catalogue; the detail is its id.
    {"projectNotFound", "项目不存在: {detail}"},
    // A run could not be started (no shell, no pseudo-terminal); the detail is the system's text.
    {"runStartFailed", "无法启动运行: {detail}"},
    // A run id that this process does not know; the detail is the id.
    {"runNotFound", "Run not found: {detail}"},
    // A run that is still going cannot be forgotten; the detail is its id.
    {"runStillRunning", "The run is still running: {detail}"},
    // A run that has no log file (none could be made); the detail is its id.
    {"runHasNoLog", "Run has no log: {detail}"},

    // --- new project folders
    // A folder name that is empty, "." or "..", or holds a "/"; the detail is the name.
    {"folderNameInvalid", "文件夹名称无效: {detail}"},
    // The new folder's name is taken; the detail is the path.
    {"folderExists", "项目文件夹已存在: {detail}"},
    // The folder could not be made (a parent that is not writable, say); the detail is the system's text.
    {"folderCreateFailed", "无法创建项目文件夹: {detail}"},
    // The template's files could not be copied; the detail is the system's text.
    {"templateCopyFailed", "无法复制模板: {detail}"},
    // The Git repository could not be made; the detail is libgit2's text.
    {"gitInitFailed", "无法初始化 Git 仓库: {detail}"},

    // --- questions about this machine
    // The installed fonts cannot be listed; the detail says why.
    {"fontListFailed", "读取系统字体列表失败: {detail}"},
    // The folder a repository search starts from cannot be read; the detail is the system's text.
    {"scanFailed", "扫描文件夹失败: {detail}"},

    // --- the window's own verbs
    // A web address whose scheme is not http, https or mailto; the detail is the address.
    {"urlNotAllowed", "Not allowed to open URL: {detail}"},
    // A path to open that is not absolute; the detail is the path.
    {"pathNotAbsolute", "Not an absolute path: {detail}"},
    // A path to open that cannot be made into an address; the detail is the path.
    {"pathNotValid", "Not a valid path: {detail}"},
    // The desktop could not open the address or folder; the detail is its text.
    {"openFailed", "{detail}"},
    // A window colour with a component that is not a finite number.
    {"colourNotFinite", "the colour components must be finite numbers"},
    // The window's colour could not be applied; the detail is the toolkit's text.
    {"paintFailed", "{detail}"},
};
// clang-format on

// The entry of `code`; a code that is not in the table does not compile.
consteval const ErrorCode& error_code(std::string_view code) {
    for (const ErrorCode& entry : kErrorCodes) {
        if (entry.code == code) return entry;
    }
    throw "no such error code";
}

}  // namespace orvik
