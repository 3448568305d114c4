/*
 * Remembers when and how often each project was launched, opened or run, and when it was pinned,
 * in one JSON file. Changes go through ActivityFile::change, which hands change_state_file the
 * loader, the writer and a lambda that edits the Activity and returns whether it altered anything.
 * Parsing is lenient: damaged content is dropped piece by piece, and load() fails only when the
 * text can't be read at all.
 */
#include "lib/activity/activity.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "lib/base/system_error.hpp"
#include "lib/config/files.hpp"
#include "lib/config/state_file.hpp"
#include "lib/runs/run_logs.hpp"

namespace orvik::activity {

using nlohmann::json;

std::optional<Kind> kind_named(const std::string& name) {
    if (name == "launch") return Kind::launch;
    if (name == "open") return Kind::open;
    if (name == "run") return Kind::run;
    if (name == "pin") return Kind::pin;
    return std::nullopt;
}

namespace {

// Reads a count or a time leniently: a missing, non-numeric, negative or NaN value gives 0, and a
// fraction is cut off, so 3.7 gives 3.
std::int64_t integer(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return 0;
    const double value = found->get<double>();
    // A hand-edited 1e19 must not overflow the conversion (which is undefined).
    constexpr double kLargest = 9.2e18;
    // Written as a negation so that NaN, for which every comparison is false, also ends here.
    if (!(value > 0)) return 0;
    return value < kLargest ? static_cast<std::int64_t>(value)
                            : static_cast<std::int64_t>(kLargest);
}

// These keys must match the ones read_activity_text looks up; a key that differs would read back
// as 0.
json project_json(const ProjectActivity& entry) {
    return json{{"lastLaunched", entry.last_launched},
                {"lastOpened", entry.last_opened},
                {"lastRun", entry.last_run},
                {"launches", entry.launches},
                {"opens", entry.opens},
                {"runs", entry.runs},
                {"pinnedAt", entry.pinned_at}};
}

}  // namespace

Activity read_activity_text(std::string_view text) {
    Activity out;
    // With exceptions turned off, invalid JSON yields a discarded value, which is not an object,
    // so the result is an empty Activity.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object()) return out;
    const auto projects = document.find("projects");
    if (projects == document.end() || !projects->is_object()) return out;
    for (const auto& [id, entry] : projects->items()) {
        // One malformed entry is skipped without losing the others. Empty ids are dropped here
        // just as record() refuses them.
        if (id.empty() || !entry.is_object()) continue;
        ProjectActivity activity;
        activity.last_launched = integer(entry, "lastLaunched");
        activity.last_opened = integer(entry, "lastOpened");
        activity.last_run = integer(entry, "lastRun");
        // integer() returns nothing below 0, so the cast to unsigned can't wrap.
        activity.launches = static_cast<std::uint64_t>(integer(entry, "launches"));
        activity.opens = static_cast<std::uint64_t>(integer(entry, "opens"));
        activity.runs = static_cast<std::uint64_t>(integer(entry, "runs"));
        activity.pinned_at = integer(entry, "pinnedAt");
        out.emplace(id, activity);
    }
    return out;
}

json activity_json(const Activity& activity) {
    // Starts as an object so that an empty Activity is written as {} and not as null.
    json projects = json::object();
    for (const auto& [id, entry] : activity) projects[id] = project_json(entry);
    return json{{"projects", std::move(projects)}};
}

std::string write_activity_text(const Activity& activity) {
    return activity_json(activity).dump(2);
}

Result<Activity> ActivityFile::load() const {
    auto text = read_config_text(path_);
    if (!text) return text.failure();
    // No text to read counts as no activity yet, not as an error.
    if (!text.value()) return Activity{};
    return read_activity_text(*text.value());
}

template <typename Change>
Result<Activity> ActivityFile::change(Change change_activity) {
    // An unreadable file is started afresh rather than blocking every click.
    return change_state_file<Activity>(
        path_, [this] { return load(); }, write_activity_text, change_activity,
        WhenUnreadable::start_empty);
}

Status ActivityFile::record(const std::string& project_id, Kind kind, std::int64_t at_ms) {
    if (project_id.empty()) return fail("empty project id");
    auto changed = change([&](Activity& activity) {
        // Creates the entry when the project has none yet.
        ProjectActivity& entry = activity[project_id];
        switch (kind) {
            case Kind::launch:
                // Times never move backwards when events arrive out of order: with 500 stored, an
                // event at 300 leaves 500 but is still counted.
                entry.last_launched = std::max(entry.last_launched, at_ms);
                ++entry.launches;
                break;
            case Kind::open:
                entry.last_opened = std::max(entry.last_opened, at_ms);
                ++entry.opens;
                break;
            case Kind::run:
                entry.last_run = std::max(entry.last_run, at_ms);
                ++entry.runs;
                break;
            case Kind::pin:
                // Unlike the other times, this is set exactly as given, so it can also be lowered,
                // for example to 0. Pins have no counter.
                entry.pinned_at = at_ms;
                break;
        }
        return true;
    });
    if (!changed) return changed.failure();
    return ok_status();
}

// Drops every project whose id is not in keep, so an empty set clears everything.
Result<Activity> ActivityFile::prune(const std::set<std::string>& keep) {
    return change([&](Activity& activity) {
        bool dropped = false;
        for (auto it = activity.begin(); it != activity.end();) {
            if (keep.count(it->first)) {
                ++it;
            } else {
                // erase() returns the next element, so the iterator is advanced only in the other
                // branch.
                it = activity.erase(it);
                dropped = true;
            }
        }
        return dropped;
    });
}

// Turns a list of ids, most recent first, into launch times that keep its order. With now_ms 1000,
// the ids a, b, c get 999, 998 and 997. If b already has a launch time it keeps it, and c still
// gets 997. Since only entries without a time are filled in, a repeated id keeps its first, most
// recent place.
Status ActivityFile::carry_over(const std::vector<std::string>& recent_ids, std::int64_t now_ms) {
    auto changed = change([&](Activity& activity) {
        bool any = false;
        std::int64_t at = now_ms - 1;
        for (const auto& id : recent_ids) {
            if (id.empty()) continue;
            ProjectActivity& entry = activity[id];
            if (entry.last_launched == 0) {
                entry.last_launched = at;
                // A project with a launch time must have at least one launch; a higher count
                // already stored is kept.
                entry.launches = std::max<std::uint64_t>(entry.launches, 1);
                any = true;
            }
            --at;
        }
        return any;
    });
    if (!changed) return changed.failure();
    return ok_status();
}

Result<std::string> activity_path() {
    auto state = runs::state_directory();
    if (!state) return state;
    return state.value() + "/activity.json";
}

}  // namespace orvik::activity
