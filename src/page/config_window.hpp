#pragma once

// The configuration as the window's page sees it. The page holds a whole
// document and saves it whole; the core remembers the document it last gave
// the page (its load, or the page's own last save), so that a save arriving
// after someone else changed the file merges the page's changes onto the file
// instead of erasing the other writer's.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/base/events.hpp"
#include "lib/config/store.hpp"

namespace orvik {

// A project both the page and another writer changed; the page's version won.
struct OverriddenProject {
    std::string id;
    std::string title;
};

class WindowConfig {
public:
    explicit WindowConfig(EventEmitter emit = {});

    // The configuration as compact JSON text for the page.
    Result<std::string> load();
    // Stores the page's document; when the file changed since the page's
    // base, stores the merge and tells the page to load again. Answers the
    // projects whose change by another writer the page's version replaced.
    Result<std::vector<OverriddenProject>> save(AppConfig page);
    // Stores a backup's record and answers it as JSON text for the page.
    Result<std::string> import(const std::string& source_path);
    // Whether the file in this state is the one the page last loaded or
    // saved. Waits for a save in progress, so its own write is recognised.
    bool holds(const std::optional<FileIdentity>& identity);

private:
    void remember(ConfigSnapshot base, std::optional<std::optional<FileIdentity>> identity);

    std::mutex mutex_;
    EventEmitter emit_;
    // What the page last got or saved, and the file it matched; no file
    // identity when the page's document is not what the file holds.
    ConfigSnapshot base_;
    std::optional<std::optional<FileIdentity>> base_file_;
};

}  // namespace orvik
