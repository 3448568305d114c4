#pragma once

#include <optional>
#include <string>

#include "lib/base/events.hpp"
#include "page/command_table.hpp"

namespace orvik::testing {

// The page's commands as the window has them (src/page/page_verbs.cpp),
// without a window.
CommandTable page_commands(EventEmitter emit = {});

// A fresh directory under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A temporary configuration home: XDG_CONFIG_HOME points into a TempDir.
class TempConfigHome {
public:
    TempConfigHome();
    std::string config_dir() const { return dir_ / "app.orvik.launcher"; }
    std::string config_file() const { return config_dir() + "/orvik.json"; }
    const TempDir& root() const { return dir_; }

private:
    TempDir dir_;
    ScopedEnv xdg_;
    // The state files (activity, runs' logs, agent-written commands) stay in
    // the throw-away folder too.
    ScopedEnv state_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool exists(const std::string& path);
// Names of the entries of a directory, sorted.
std::string list_dir(const std::string& path);
// Whether another socket, asking for SO_REUSEPORT and SO_REUSEADDR, could
// bind 127.0.0.1:`port` beside whoever holds it now.
bool another_socket_can_bind(int port);

}  // namespace orvik::testing
