#pragma once

// How each project is used: when it was last launched in a terminal, opened
// in an editor or run in the run panel, and how often. Kept in its own file
// in the state folder ($XDG_STATE_HOME/app.orvik.launcher/activity.json),
// never in orvik.json, so that a catalogue shared between machines does not
// change with every click.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lib/base/result.hpp"

namespace orvik::activity {

enum class Kind { launch, open, run, pin };

// "launch", "open", "run", "pin"; nullopt for anything else.
std::optional<Kind> kind_named(const std::string& name);

struct ProjectActivity {
    // Milliseconds since the epoch; 0 for never.
    std::int64_t last_launched = 0;
    std::int64_t last_opened = 0;
    std::int64_t last_run = 0;
    std::uint64_t launches = 0;
    std::uint64_t opens = 0;
    std::uint64_t runs = 0;
    // When it was last pinned to the top: pinned cards come first in that order.
    std::int64_t pinned_at = 0;
    bool operator==(const ProjectActivity&) const = default;
};

using Activity = std::map<std::string, ProjectActivity>;

// The file's record; a missing or unreadable file is no activity (it is only
// a convenience, never worth an error in the user's face).
Activity read_activity_text(std::string_view text);
std::string write_activity_text(const Activity& activity);

// {"projects": {id: {lastLaunched, lastOpened, lastRun, launches, opens, runs, pinnedAt}}}
nlohmann::json activity_json(const Activity& activity);

// The activity file at `path`, read and changed under an advisory lock (the
// window and a headless server may both record runs), written atomically.
class ActivityFile {
public:
    explicit ActivityFile(std::string path) : path_(std::move(path)) {}

    Result<Activity> load() const;
    // Notes one use of `project_id` at `at_ms`.
    Status record(const std::string& project_id, Kind kind, std::int64_t at_ms);
    // Drops every project not in `keep`; writes only when something went.
    Result<Activity> prune(const std::set<std::string>& keep);
    // The launches the page remembered before this file existed, newest
    // first: each gets a launch just before `now_ms`, in that order, unless
    // it already has one here.
    Status carry_over(const std::vector<std::string>& recent_ids, std::int64_t now_ms);

    const std::string& path() const { return path_; }

private:
    template <typename Change>
    Result<Activity> change(Change change_activity);
    std::string path_;
};

// The file in the state folder.
Result<std::string> activity_path();

}  // namespace orvik::activity
