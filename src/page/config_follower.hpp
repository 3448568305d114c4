#pragma once

// Follows the configuration file for the window: another process (an `orvik
// mcp` server, a headless server, a hand edit in an editor) may replace it at
// any moment, and the board should show it within a second without a click.
// inotify watches the folder, since every writer replaces the file by a rename
// and a watch on the file itself would stay on the old one. The page's own
// saves are recognised by the file's identity and not announced back.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/base/events.hpp"
#include "lib/config/files.hpp"
#include "page/config_window.hpp"

namespace orvik {

class ConfigFollower {
public:
    ConfigFollower(std::shared_ptr<WindowConfig> config, EventEmitter emit);
    ~ConfigFollower();
    ConfigFollower(const ConfigFollower&) = delete;
    ConfigFollower& operator=(const ConfigFollower&) = delete;

    // Looks at the file now: a change by another writer is announced, once
    // per version of the file. The page calls it when the window gains focus,
    // for the file systems inotify does not see (network mounts).
    void check();

private:
    void follow_folder(const std::string& folder);

    std::shared_ptr<WindowConfig> config_;
    EventEmitter emit_;
    std::mutex mutex_;
    // The version of the file last announced, so that a second look at the
    // same version stays quiet.
    std::optional<std::optional<FileIdentity>> announced_;
    int inotify_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace orvik
