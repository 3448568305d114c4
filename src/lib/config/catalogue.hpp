#pragma once

// The operations on the catalogue (the configuration record's projects and
// categories) that every writer shares: finding records, the identifier and
// path rules, and creating, renaming, moving and deleting. The agent tools
// read their arguments and build their answers around these; the window's
// save merge matches records with the same look-ups. Failures carry the text
// an agent is shown.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"

namespace orvik {

// --- identifiers and paths

// "mcp-{nanoseconds since the epoch}-{counter}": unique within the process
// and, by the clock, across processes.
std::string new_identifier();
// The number the next identifier made by this process ends in; starts at 1.
extern std::atomic<std::uint64_t> next_identifier_number;

// A leading "~" or "~/" replaced by $HOME (unchanged without $HOME).
std::string expand_home_path(const std::string& text);
// A project path as given by an agent, "~" expanded; anything not absolute
// then is refused: a relative path means nothing to a launcher.
Result<std::string> absolute_project_path(const std::string& given);

// What two paths are compared by: home expanded, trimmed, no trailing "/"
// (except the root itself).
std::string path_key(const std::string& text);
// The last path component, used as a default title; none for "..", an empty
// or blank component, or text that is not UTF-8.
std::optional<std::string> last_path_component(const std::string& path);

// --- finding

// The first record of each id; later duplicates are not matched by id.
template <typename Records, typename Record = typename Records::value_type>
std::unordered_map<std::string_view, const Record*> records_by_id(const Records& records) {
    std::unordered_map<std::string_view, const Record*> out;
    out.reserve(records.size());
    for (const auto& record : records) out.emplace(record.id, &record);
    return out;
}

// The first record whose `field` equals `value`.
template <typename Records, typename Record = typename Records::value_type>
const Record* first_with(const Records& records, std::string Record::*field,
                         const std::string& value) {
    for (const auto& record : records) {
        if (record.*field == value) return &record;
    }
    return nullptr;
}

// The first project whose id equals `id` or whose title equals `name`.
std::optional<std::size_t> find_project_index(const RecordList<Project>& projects,
                                              const std::optional<std::string>& id,
                                              const std::optional<std::string>& name);
// The first category whose id equals `id` or whose name equals `name`.
std::optional<std::size_t> find_category_index(const std::vector<ProjectCategory>& categories,
                                               const std::optional<std::string>& id,
                                               const std::optional<std::string>& name);
// The project with the same path key, other than the one with `skip_id`.
const Project* find_project_by_path(const RecordList<Project>& projects, const std::string& path,
                                    const std::optional<std::string>& skip_id);

// The category the project's categoryId names, if it still exists.
const ProjectCategory* category_of(const AppConfig& config, const Project& project);
// The project's own editor if it exists, else the default editor if that exists.
const EditorPreset* effective_editor(const AppConfig& config, const Project& project);
int project_count(const AppConfig& config, const std::string& category_id);

// The id of an existing category, by id (when given) or else by name:
// "Category id not found: …" / "Category name not found: …".
Result<std::string> existing_category_id(const std::vector<ProjectCategory>& categories,
                                         const std::optional<std::string>& id,
                                         const std::optional<std::string>& name);
// The same for editors: "Editor id not found: …" / "Editor name not found: …".
Result<std::string> existing_editor_id(const std::vector<EditorPreset>& editors,
                                       const std::optional<std::string>& id,
                                       const std::optional<std::string>& name);

// --- changing

// Refuses a path another project already has. Without `self_id` the path is
// for a new project.
Status check_path_free(const AppConfig& config, const std::string& path,
                       const std::optional<std::string>& self_id);

// Appends a category with a fresh id; its name must be unused. Answers its index.
Result<std::size_t> create_category(AppConfig& config, const std::string& name);
// Renames a category; no other category may have the name.
Status rename_category(AppConfig& config, std::size_t index, const std::string& name);

struct DeletedCategory {
    ProjectCategory category;
    // Projects that were in it and now have none.
    int moved_projects = 0;
};
DeletedCategory delete_category(AppConfig& config, std::size_t index);

Project delete_project(AppConfig& config, std::size_t index);

// One launch command as asked for: no command means the entry is passed over.
struct PresetDraft {
    std::optional<std::string> name;
    std::optional<std::string> command;
};
// Launch presets with fresh ids, never empty: an unnamed first entry is
// "Start", later ones "Command"; without any command, one "Start" preset
// running ./start.sh.
std::vector<LaunchPreset> build_presets(const std::vector<PresetDraft>& drafts);
// Gives the project these presets, the first being the default.
void set_presets(Project& project, std::vector<LaunchPreset> presets);

}  // namespace orvik
