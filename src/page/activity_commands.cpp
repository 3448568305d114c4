/*
 * Answers the page's calls about project use by checking arguments, resolving the activity file
 * afresh and handing the work to it. Nothing is kept between calls here. Loading prunes against
 * the projects in the configuration; the recording paths pass the current time along and do not
 * look at the configuration.
 */
#include "page/activity_commands.hpp"

#include <chrono>
#include <cstdio>

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"

namespace orvik {

using nlohmann::json;

namespace {

// Wall-clock milliseconds, so a system clock set back gives smaller stamps than earlier ones.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<activity::ActivityFile> activity_file() {
    auto path = activity::activity_path();
    if (!path) return path.failure();
    return activity::ActivityFile(path.value());
}

}  // namespace

CommandResult activity_load_command(const CommandArgs&) {
    auto file = activity_file();
    if (!file) return file.failure();
    auto path = config_path();
    if (!path) return path.failure();
    auto config = read_config(path.value());
    // Without a readable catalogue nothing is pruned: ids may only look unknown.
    if (!config) {
        auto loaded = file->load();
        if (!loaded) return loaded.failure();
        return activity::activity_json(loaded.value());
    }
    // A configuration that reads but has no projects gives an empty set and still goes through
    // prune().
    std::set<std::string> ids;
    for (const auto& project : config.value()->projects) ids.insert(project.id);
    auto pruned = file->prune(ids);
    if (!pruned) return pruned.failure();
    return activity::activity_json(pruned.value());
}

CommandResult activity_record_command(const CommandArgs& args) {
    auto id = args.string("projectId");
    if (!id) return id.failure();
    auto kind_name = args.string("kind");
    if (!kind_name) return kind_name.failure();
    const auto kind = activity::kind_named(kind_name.value());
    if (!kind)
        return (args.invalid("kind", "unknown variant `" + kind_name.value() +
                                         "`, expected one of `launch`, `open`, `run`, `pin`"));
    // Reached only after both arguments pass, so a bad call is refused before the activity path is
    // looked up.
    auto file = activity_file();
    if (!file) return file.failure();
    return null_or_error(file->record(id.value(), *kind, now_ms()));
}

CommandResult activity_carry_over_command(const CommandArgs& args) {
    auto ids = args.string_list("ids");
    if (!ids) return ids.failure();
    auto file = activity_file();
    if (!file) return file.failure();
    // One clock reading is passed for the whole list.
    return null_or_error(file->carry_over(ids.value(), now_ms()));
}

void record_activity_now(const std::string& project_id, activity::Kind kind) {
    auto file = activity_file();
    // A path failure becomes a Status too, so both ways of failing reach the one log line below.
    Status recorded = file ? file->record(project_id, kind, now_ms()) : Status(file.failure());
    if (!recorded)
        std::fprintf(stderr, "orvik: could not note the use of %s: %s\n", project_id.c_str(),
                     recorded.error().c_str());
}

}  // namespace orvik
