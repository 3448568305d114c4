#include "lib/launch/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/base/unique_fd.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/launch/descriptor_limit.hpp"

namespace orvik {

namespace {

// --- starting and reaping children

struct ChildExit {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    // False when the exit status could not be collected (SIGCHLD ignored by
    // the process, so the kernel reaped the child itself).
    bool known = false;
    int status = 0;
};

// Reaps `pid` on a detached thread, whose whole life is one blocking
// waitpid: no polling, no SIGCHLD handler to share with the toolkit, and no
// zombie whether the child lives a second or a whole day.
std::shared_ptr<ChildExit> reap_in_background(pid_t pid) {
    auto exit = std::make_shared<ChildExit>();
    try {
        std::thread([pid, exit] {
            int status = 0;
            pid_t reaped = 0;
            do {
                reaped = ::waitpid(pid, &status, 0);
            } while (reaped == -1 && errno == EINTR);
            std::lock_guard lock(exit->mutex);
            exit->ended = true;
            exit->known = reaped == pid;
            exit->status = status;
            exit->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Out of threads: the child still runs, it just is not watched.
    }
    return exit;
}

// Starts `file` with `argv` (argv[0] included), inheriting environment,
// working directory and standard streams. The error is the os text.
Result<pid_t> start_process(const std::string& file, const std::vector<std::string>& argv,
                            bool search_path) {
    // A NUL would silently cut the name or an argument short.
    if (has_nul(file)) return fail(system_error_text(EINVAL));
    for (const auto& arg : argv) {
        if (has_nul(arg)) return fail(system_error_text(EINVAL));
    }
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);

    // Children get a clean signal state even if the embedding program blocks
    // signals or ignores SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attributes, &empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error =
        search_path
            ? ::posix_spawnp(&pid, file.c_str(), nullptr, &attributes, raw.data(), ::environ)
            : ::posix_spawn(&pid, file.c_str(), nullptr, &attributes, raw.data(), ::environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return fail(system_error_text(error));
    restore_descriptor_limit(pid);
    return pid;
}

// --- the launch script

// Creates `folder` (and its parents) unless it exists. True when it is a
// folder of our own, which is then made private (0700); false when the name
// is taken by something else: a file, a link, or another user's folder.
Result<bool> claim_own_folder(const std::string& folder) {
    for (std::size_t at = 1; at < folder.size(); ++at) {
        if (folder[at] != '/' || folder[at - 1] == '/') continue;
        const std::string parent = folder.substr(0, at);
        if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(last_system_error_text());
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(last_system_error_text());
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return fail(last_system_error_text());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    // Scripts hold the user's commands; nobody else reads or swaps them.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return fail(last_system_error_text());
    }
    return true;
}

bool is_private_folder(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The usual folder, or, when another user got there first (in a shared
// /tmp anyone may create it), a private one of our own beside it with a
// unique name, kept for later launches of this run.
Result<std::string> usable_launch_folder() {
    const std::string usual = launch_folder();
    auto claimed = claim_own_folder(usual);
    if (!claimed) return claimed.failure();
    if (claimed.value()) return usual;

    static std::mutex mutex;
    static std::map<std::string, std::string> replacements;
    std::lock_guard lock(mutex);
    if (auto known = replacements.find(usual);
        known != replacements.end() && is_private_folder(known->second)) {
        return known->second;
    }
    std::string pattern = usual + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return fail(last_system_error_text());
    replacements[usual] = pattern;
    return pattern;
}

// The text inside double quotes that bash takes literally.
std::string double_quoted(const std::string& text) {
    std::string quoted = "\"";
    quoted.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

long long milliseconds_since_epoch() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0 : ms;
}

// --- terminals

constexpr std::array<const char*, 9> kSystemTerminals = {
    "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty",
    "alacritty",           "wezterm",        "foot",    "xterm",
};

struct TerminalProgram {
    std::string name;  // what the user knows it by, used in messages
    std::string file;  // what is started
    bool search_path;
};

std::optional<TerminalProgram> resolve_terminal(const TerminalConfig& terminal) {
    const std::string_view custom = trim(terminal.command);
    if (terminal.kind == "custom" && !custom.empty()) {
        return TerminalProgram{std::string(custom), std::string(custom), true};
    }
    for (const char* name : kSystemTerminals) {
        if (auto file = find_on_path(name)) return TerminalProgram{name, *file, false};
    }
    return std::nullopt;
}

std::string base_name(const std::string& program) {
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::string> expand_path_placeholders(const std::vector<std::string>& args,
                                                  const std::string& path) {
    static constexpr std::string_view kPlaceholder = "{path}";
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const auto& arg : args) {
        // Scans the original text only, so a folder whose name holds
        // "{path}" is inserted as it is.
        std::string expanded;
        std::size_t from = 0;
        for (std::size_t at = arg.find(kPlaceholder); at != std::string::npos;
             at = arg.find(kPlaceholder, from)) {
            expanded.append(arg, from, at - from);
            expanded += path;
            from = at + kPlaceholder.size();
        }
        expanded.append(arg, from, std::string::npos);
        out.push_back(std::move(expanded));
    }
    return out;
}

Result<std::string> project_folder(const std::string& path) {
    std::string folder = expand_home_path(path);
    // A relative path means nothing to a launcher, and one starting with "-"
    // would be read as an option by the editor or by cd.
    if (folder.empty() || folder.front() != '/') {
        return error_code("folderNotAbsolute").with(path);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return error_code("folderMissing").with(path);
    }
    return folder;
}

namespace {

// The editor started with `args`, each "{path}" in them replaced by `target`.
Status start_editor(const std::string& command, const std::vector<std::string>& args,
                    const std::string& target) {
    std::vector<std::string> argv{command};
    for (auto& arg : expand_path_placeholders(args, target)) argv.push_back(std::move(arg));
    auto started = start_process(command, argv, true);
    if (!started) return error_code("editorStartFailed").with(started.error());
    reap_in_background(started.value());
    return ok_status();
}

}  // namespace

Status open_in_editor(const std::string& command, const std::vector<std::string>& args,
                      const std::string& path) {
    if (trim(command).empty()) return error_code("editorCommandEmpty").with();
    // The folder is refused even where no argument names it: a NUL in it is
    // never a folder the user meant.
    if (has_nul(path)) return error_code("editorStartFailed").with(system_error_text(EINVAL));
    auto folder = project_folder(path);
    if (!folder) return folder.failure();
    return start_editor(command, args, folder.value());
}

Status open_file_in_editor(const std::string& command, const std::vector<std::string>& args,
                           const std::string& file) {
    if (trim(command).empty()) return error_code("editorCommandEmpty").with();
    // Files Orvik opens are its own (a run's log): absolute, and really files.
    struct stat info {};
    if (has_nul(file) || file.empty() || file.front() != '/' || ::stat(file.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return error_code("editorStartFailed").with(system_error_text(ENOENT));
    }
    return start_editor(command, args, file);
}

Status open_terminal_in(const TerminalConfig& terminal, const std::string& dir) {
    // The user's own shell, interactive, in place of a command.
    return run_in_terminal(terminal, dir, kInteractiveShellCommand);
}

std::string launch_script_text(const std::string& script, const std::string& dir,
                               const std::string& command) {
    return "#!/bin/bash\nrm -f -- " + double_quoted(script) + "\ncd -- " + double_quoted(dir) +
           " || exit 1\n" + command + "\n";
}

std::string launch_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string base = runtime;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return (base == "/" ? "" : base) + "/orvik";
    }
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return (base == "/" ? "" : base) + "/orvik-launch";
}

Result<std::string> write_launch_script(const std::string& dir, const std::string& command) {
    // bash would refuse the script, and a NUL cannot reach a program intact.
    if (has_nul(dir) || has_nul(command)) return fail(system_error_text(EINVAL));
    auto folder = usable_launch_folder();
    if (!folder) return folder.failure();

    // A launch in the same millisecond as another gets a suffix instead of
    // replacing that one's script before its terminal has read it.
    const std::string stem =
        folder.value() + "/launch-" + std::to_string(milliseconds_since_epoch());
    std::string script;
    UniqueFd fd;
    for (int n = 0; !fd.valid(); ++n) {
        script = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".command";
        fd.reset(
            ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!fd.valid() && (errno != EEXIST || n >= 9999)) return fail(last_system_error_text());
    }

    Status written = write_all(fd.get(), launch_script_text(script, dir, command));
    if (written && ::fchmod(fd.get(), 0700) != 0) written = fail(last_system_error_text());
    if (fd.close() != 0 && written) written = fail(last_system_error_text());
    if (!written) {
        ::unlink(script.c_str());
        return written.failure();
    }
    return script;
}

std::optional<std::string> choose_terminal_program(const TerminalConfig& terminal) {
    auto program = resolve_terminal(terminal);
    if (!program) return std::nullopt;
    return program->name;
}

std::vector<std::string> terminal_arguments(const std::string& program, const std::string& script) {
    const std::string name = base_name(program);
    if (name == "gnome-terminal") return {"--", script};
    if (name == "wezterm") return {"start", "--", script};
    if (name == "foot" || name == "kitty") return {script};
    return {"-e", script};
}

Status run_in_terminal(const TerminalConfig& terminal, const std::string& dir,
                       const std::string& command) {
    const ErrorCode& script_failed = error_code("launchScriptFailed");
    if (trim(command).empty()) return error_code("launchCommandEmpty").with();
    if (has_nul(dir) || has_nul(command)) return script_failed.with(system_error_text(EINVAL));
    auto folder = project_folder(dir);
    if (!folder) return folder.failure();
    auto script = write_launch_script(folder.value(), command);
    if (!script) return script_failed.tag(script.failure());
    // The script removes itself once a terminal runs it; a launch that
    // fails before that removes it here.
    auto failed = [&script](Error error) {
        ::unlink(script.value().c_str());
        return error;
    };

    const auto program = resolve_terminal(terminal);
    if (!program) return failed(error_code("terminalNotFound").with(system_error_text(ENOENT)));
    std::vector<std::string> argv{program->name};
    for (auto& arg : terminal_arguments(program->name, script.value())) {
        argv.push_back(std::move(arg));
    }
    auto started = start_process(program->file, argv, program->search_path);
    if (!started) return failed(error_code("terminalStartFailed").with(started.error()));

    // A terminal that cannot open a window usually says so at once; one that
    // is still running after a second has its window, and single-instance
    // terminals hand the script to their server and exit with 0.
    const auto exit = reap_in_background(started.value());
    std::unique_lock lock(exit->mutex);
    exit->changed.wait_for(lock, std::chrono::seconds(1), [&] { return exit->ended; });
    if (exit->ended && exit->known &&
        !(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0)) {
        return failed(error_code("terminalFailed").with(program->name));
    }
    return ok_status();
}

}  // namespace orvik
