/*
 * Looks up, checks and changes projects, categories and editors in an AppConfig the caller holds,
 * touching no file itself. Look-ups answer an index, a pointer or an id; the changing functions
 * take such an index and do not check it, so it must come from the same list with nothing erased
 * since. Project paths are compared through path_key rather than as written. New categories and
 * launch presets get their ids from new_identifier, whose counter is the only state kept between
 * calls.
 */
#include "lib/config/catalogue.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "lib/base/text.hpp"
#include "lib/config/defaults.hpp"

namespace orvik {

std::atomic<std::uint64_t> next_identifier_number{1};

// The counter separates identifiers made within one clock tick: two calls reading the same
// nanosecond still end in, say, -7 and -8, because fetch_add hands each caller its own number even
// across threads. A clock at or before the epoch is written as 0.
std::string new_identifier() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const std::uint64_t counter = next_identifier_number.fetch_add(1);
    return "mcp-" + std::to_string(ns > 0 ? static_cast<std::uint64_t>(ns) : 0) + "-" +
           std::to_string(counter);
}

// Only a lone "~" or a leading "~/" is expanded; "~bob/app" comes back as it was. With
// HOME=/home/u, "~/app" gives "/home/u/app".
std::string expand_home_path(const std::string& text) {
    const char* home = std::getenv("HOME");
    if (!home) return text;
    if (text == "~") return home;
    if (text.rfind("~/", 0) == 0) return std::string(home) + "/" + text.substr(2);
    return text;
}

Result<std::string> absolute_project_path(const std::string& given) {
    // Blanks around the path are kept as given, as they always were; only
    // what the path means is checked.
    const std::string meant = expand_home_path(trimmed(given));
    if (meant.empty() || meant.front() != '/') {
        return fail("Project path must be absolute (start with / or ~/): " + given);
    }
    return expand_home_path(given);
}

std::string path_key(const std::string& text) {
    std::string key = trimmed(expand_home_path(text));
    // The root is answered before the loop below, which would otherwise strip it to an empty key.
    if (key == "/") return key;
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

std::optional<std::string> last_path_component(const std::string& path) {
    // Components as a path reader sees them: empty ones and "." are skipped,
    // and a final ".." names no folder.
    std::string last;
    std::size_t start = 0;
    // The bound is <= so that the piece after a final slash is visited too; it is empty and
    // skipped. "/srv/app/" yields "", "srv", "app", "" and leaves "app" as the last one.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    std::string title = trimmed(last);
    if (title.empty() || !is_valid_utf8(title)) return std::nullopt;
    return title;
}

namespace {

// One pass tests both criteria, so the earliest record matching either wins: with id "b" and name
// "Docs", a record named "Docs" at 0 is chosen over the one with id "b" at 1. The name field is a
// parameter because projects keep theirs in title.
template <typename Records, typename Record = typename Records::value_type>
std::optional<std::size_t> find_index(const Records& records, std::string Record::*name_field,
                                      const std::optional<std::string>& id,
                                      const std::optional<std::string>& name) {
    if (!id && !name) return std::nullopt;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if ((id && records[i].id == *id) || (name && records[i].*name_field == *name)) return i;
    }
    return std::nullopt;
}

// The id of the record with `id` (when given), else of the one named `name`.
template <typename Record>
Result<std::string> existing_id(const std::vector<Record>& records, const char* what,
                                const std::optional<std::string>& id,
                                const std::optional<std::string>& name) {
    // A given id decides alone: when it is not found, the name is not tried, so a stale id is
    // reported instead of silently picking another record.
    if (id) {
        if (const Record* found = first_with(records, &Record::id, *id)) return found->id;
        return fail(std::string(what) + " id not found: " + *id);
    }
    if (name) {
        if (const Record* found = first_with(records, &Record::name, *name)) return found->id;
        return fail(std::string(what) + " name not found: " + *name);
    }
    return fail(std::string(what) + " not found");
}

const EditorPreset* editor_with_id(const AppConfig& config, const std::optional<std::string>& id) {
    return id ? first_with(config.editors, &EditorPreset::id, *id) : nullptr;
}

}  // namespace

std::optional<std::size_t> find_project_index(const RecordList<Project>& projects,
                                              const std::optional<std::string>& id,
                                              const std::optional<std::string>& name) {
    return find_index(projects, &Project::title, id, name);
}

std::optional<std::size_t> find_category_index(const std::vector<ProjectCategory>& categories,
                                               const std::optional<std::string>& id,
                                               const std::optional<std::string>& name) {
    return find_index(categories, &ProjectCategory::name, id, name);
}

namespace {

// path_key without a copy for the usual path: one that starts with neither
// "~" nor a blank and does not end in a blank is its own key once trailing
// slashes are dropped. Nothing for any other.
std::optional<std::string_view> plain_path_key(std::string_view path) {
    // Blanks, control characters and bytes from 0x80 up do not count as plain, so a path that
    // begins or ends with one goes through path_key, which does the full trimming.
    const auto plain_end = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x80;
    };
    if (path.empty() || path.front() == '~' || !plain_end(path.front()) ||
        !plain_end(path.back())) {
        return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The view points into the caller's text and must not outlive it. "/srv/app//" becomes
    // "/srv/app", while "/" stays whole.
    return path;
}

}  // namespace

const Project* find_project_by_path(const RecordList<Project>& projects, const std::string& path,
                                    const std::optional<std::string>& skip_id) {
    const std::string key = path_key(path);
    for (const auto& p : projects) {
        if (skip_id && p.id == *skip_id) continue;
        // A catalogue of thousands is searched on every create: most paths
        // are compared without making their key.
        const auto plain = plain_path_key(p.path);
        if (plain ? *plain == key : path_key(p.path) == key) return &p;
    }
    return nullptr;
}

const ProjectCategory* category_of(const AppConfig& config, const Project& project) {
    if (!project.category_id) return nullptr;
    return first_with(config.categories, &ProjectCategory::id, *project.category_id);
}

const EditorPreset* effective_editor(const AppConfig& config, const Project& project) {
    // A project whose editor_id names an editor that no longer exists falls through to the default
    // just like one without an editor_id; null means neither was found.
    const EditorPreset* editor = editor_with_id(config, project.editor_id);
    return editor ? editor : editor_with_id(config, config.default_editor_id);
}

int project_count(const AppConfig& config, const std::string& category_id) {
    int count = 0;
    for (const auto& p : config.projects) {
        if (p.category_id && *p.category_id == category_id) ++count;
    }
    return count;
}

Result<std::string> existing_category_id(const std::vector<ProjectCategory>& categories,
                                         const std::optional<std::string>& id,
                                         const std::optional<std::string>& name) {
    return existing_id(categories, "Category", id, name);
}

Result<std::string> existing_editor_id(const std::vector<EditorPreset>& editors,
                                       const std::optional<std::string>& id,
                                       const std::optional<std::string>& name) {
    return existing_id(editors, "Editor", id, name);
}

Status check_path_free(const AppConfig& config, const std::string& path,
                       const std::optional<std::string>& self_id) {
    const Project* other = find_project_by_path(config.projects, path, self_id);
    if (!other) return ok_status();
    // self_id both exempts the project being changed from the search and selects the wording of
    // the refusal.
    if (self_id) return fail("Another Orvik project already uses this path: " + other->title);
    return fail("An Orvik project with this path already exists: " + other->title);
}

Result<std::size_t> create_category(AppConfig& config, const std::string& name) {
    if (first_with(config.categories, &ProjectCategory::name, name)) {
        return fail("An Orvik category with this name already exists: " + name);
    }
    config.categories.push_back({new_identifier(), name});
    return config.categories.size() - 1;
}

// The record is told apart by id, so giving a category the name it already has succeeds. The id
// itself stays, which keeps the category_id of its projects valid.
Status rename_category(AppConfig& config, std::size_t index, const std::string& name) {
    const std::string id = config.categories[index].id;
    for (const auto& c : config.categories) {
        if (c.id != id && c.name == name) {
            return fail("Another Orvik category already uses this name: " + name);
        }
    }
    config.categories[index].name = name;
    return ok_status();
}

DeletedCategory delete_category(AppConfig& config, std::size_t index) {
    // Copied before the erase, since the loop below still compares against its id and the caller
    // receives the record.
    DeletedCategory deleted{config.categories[index], 0};
    config.categories.erase(config.categories.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = 0; i < config.projects.size(); ++i) {
        // Projects are read through const access, and edit(i) is called just for those that were
        // in the category; they stay in the catalogue without one.
        const Project& p = std::as_const(config.projects)[i];
        if (p.category_id && *p.category_id == deleted.category.id) {
            config.projects.edit(i).category_id.reset();
            ++deleted.moved_projects;
        }
    }
    return deleted;
}

Project delete_project(AppConfig& config, std::size_t index) {
    Project removed = std::as_const(config.projects)[index];
    config.projects.erase(config.projects.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

std::vector<LaunchPreset> build_presets(const std::vector<PresetDraft>& drafts) {
    std::vector<LaunchPreset> presets;
    for (std::size_t at = 0; at < drafts.size(); ++at) {
        const PresetDraft& draft = drafts[at];
        // Only an absent command skips the draft; an empty string is kept as a command.
        if (!draft.command) continue;
        // The position counts drafts, not presets made: if draft 0 has no command, an unnamed
        // draft 1 is called "Command" even though it becomes the first preset.
        std::string name = draft.name ? *draft.name : at == 0 ? kFirstPresetName : kLaterPresetName;
        presets.push_back({new_identifier(), std::move(name), *draft.command});
    }
    if (presets.empty()) {
        presets.push_back({new_identifier(), kFirstPresetName, kDefaultPresetCommand});
    }
    return presets;
}

// The list must not be empty, because front() is taken from it; build_presets guarantees that. The
// id is read from project.presets, as the parameter has already been moved from.
void set_presets(Project& project, std::vector<LaunchPreset> presets) {
    project.presets = std::move(presets);
    project.default_preset_id = project.presets.front().id;
}

}  // namespace orvik
