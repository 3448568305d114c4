/*
 * Runs git as a child process, collects what it prints and turns a failed run into an exception,
 * so a test can build real repositories in a few calls. The sandbox changes environment variables
 * of the whole test process, and each git child inherits them; it must therefore outlive the work
 * done in its folder. Making a repository goes through the same runner, one git call per step.
 */
#pragma once

// Repositories made for a test with the git program (the product itself
// never runs it), under a scratch folder that also serves as HOME, so the
// user's own Git configuration plays no part.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"

extern char** environ;

namespace orvik::testing {

class GitSandbox {
public:
    GitSandbox()
        : home_("HOME", root_.path()),
          xdg_("XDG_CONFIG_HOME", root_.path() + "/.config"),
          nosystem_("GIT_CONFIG_NOSYSTEM", "1") {}

    std::string operator/(const std::string& name) const { return root_ / name; }
    const std::string& path() const { return root_.path(); }

    // Runs git in `dir` and answers what it printed, without the final line
    // break; throws when it fails.
    std::string git(const std::string& dir, std::initializer_list<std::string> args) const {
        // Settings given with -c override configuration files, so commits have an author and a
        // known branch name without any set-up. They must precede the subcommand, which is why the
        // caller's arguments are appended last. -C moves only the child into the folder, not the
        // test process.
        std::vector<std::string> argv = {"git",
                                         "-c",
                                         "user.name=Orvik Test",
                                         "-c",
                                         "user.email=test@orvik.invalid",
                                         "-c",
                                         "init.defaultBranch=main",
                                         "-c",
                                         "commit.gpgsign=false",
                                         "-c",
                                         "protocol.file.allow=always",
                                         "-C",
                                         dir};
        argv.insert(argv.end(), args);
        // These pointers lead into the strings of argv, which must not change until the spawn is
        // done. The closing null marks the end of the list.
        std::vector<char*> raw;
        for (auto& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output goes into the pipe; git's error messages still reach the test's own
        // output.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        const int error = ::posix_spawnp(&pid, "git", &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string printed;
        char buffer[4096];
        // Reading ends once no write end is open, so the parent's copy had to be closed first. The
        // pipe is drained before waiting for the exit: a git that filled it would block and never
        // finish.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        // Checked only after both pipe ends are closed, so that throwing leaks no descriptor.
        // Without a child there is nothing to wait for.
        if (error != 0) throw std::runtime_error("cannot start git");
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A git killed by a signal has no exit code and counts as failed too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::string line;
            for (const auto& arg : args) line += " " + arg;
            throw std::runtime_error("git" + line + " failed in " + dir);
        }
        while (!printed.empty() && printed.back() == '\n') printed.pop_back();
        return printed;
    }

    // A repository at `name` with one commit holding `files` (name → content).
    std::string repo(const std::string& name,
                     std::initializer_list<std::pair<std::string, std::string>> files = {
                         {"README.md", "hello\n"}}) const {
        const std::string dir = root_ / name;
        std::filesystem::create_directories(dir);
        git(dir, {"init", "-q"});
        for (const auto& [file, content] : files) write(dir + "/" + file, content);
        git(dir, {"add", "-A"});
        // With an empty file list there is nothing to commit, so git fails and this throws.
        git(dir, {"commit", "-q", "-m", "first"});
        return dir;
    }

    static void write(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, content);
    }

private:
    // Declared first because the guards below take their values from its path.
    TempDir root_;
    ScopedEnv home_;
    ScopedEnv xdg_;
    ScopedEnv nosystem_;
};

}  // namespace orvik::testing
