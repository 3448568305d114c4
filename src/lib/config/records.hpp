#pragma once

// The persisted configuration as records: every project card, category,
// editor, terminal and appearance setting, and the members of a file this
// reader does not know. Their keys are declared in layout.hpp, their
// defaults in defaults.hpp; reader.hpp and writer.hpp turn them into text
// and back.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config/defaults.hpp"
#include "lib/config/record_list.hpp"

namespace orvik {

struct LaunchPreset {
    std::string id;
    std::string name;
    std::string command;
    bool operator==(const LaunchPreset&) const = default;
};

struct Project {
    std::string id;
    std::string title;
    std::string description;
    std::string path;
    std::string url;
    std::optional<std::string> icon;
    std::optional<std::string> icon_color;
    std::optional<std::string> editor_id;
    std::optional<std::string> category_id;
    std::vector<LaunchPreset> presets;
    std::optional<std::string> default_preset_id;
    // Shown first in every view; stored only when true.
    bool pinned = false;
    bool operator==(const Project&) const = default;
};

struct ProjectCategory {
    std::string id;
    std::string name;
    bool operator==(const ProjectCategory&) const = default;
};

struct EditorPreset {
    std::string id;
    std::string name;
    std::string command;
    std::vector<std::string> args;
    bool operator==(const EditorPreset&) const = default;
};

struct TerminalPreset {
    std::string id;
    std::string name;
    std::string kind;
    std::string command;
    bool operator==(const TerminalPreset&) const = default;
};

struct TerminalConfig {
    std::string kind;
    std::string command;
    bool operator==(const TerminalConfig&) const = default;
};

struct AppearanceConfig {
    std::string theme_color = kDefaultThemeColor;
    std::string interface_font = kDefaultInterfaceFont;
    std::string color_mode = kDefaultColorMode;
    std::string language = kDefaultLanguage;
    bool operator==(const AppearanceConfig&) const = default;
};

// Members of a file that this reader does not know (a newer Orvik's field, a
// note added by hand), in the order they were met. A write gives them back
// after the known members of their record; the page never sees them. They
// travel with their record by its id, so a record replaced by a copy that
// lacks them (the page's own) gets them back.
using UnknownMembers = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

struct UnknownMemberTable {
    UnknownMembers root;
    std::map<std::string, UnknownMembers, std::less<>> projects;
    std::map<std::string, UnknownMembers, std::less<>> categories;
    std::map<std::string, UnknownMembers, std::less<>> editors;
    std::map<std::string, UnknownMembers, std::less<>> terminals;
    // Launch presets by their project's id and their own.
    std::map<std::pair<std::string, std::string>, UnknownMembers> presets;
    // The two single settings objects, "terminal" and "appearance".
    UnknownMembers terminal;
    UnknownMembers appearance;

    bool empty() const {
        return root.empty() && projects.empty() && categories.empty() && editors.empty() &&
               terminals.empty() && presets.empty() && terminal.empty() && appearance.empty();
    }
    bool operator==(const UnknownMemberTable&) const = default;
};

struct AppConfig {
    // Shared between copies of the configuration; see record_list.hpp.
    RecordList<Project> projects;
    std::vector<ProjectCategory> categories;
    std::vector<EditorPreset> editors;
    std::optional<std::string> default_editor_id;
    std::vector<TerminalPreset> terminals;
    std::optional<std::string> default_terminal_id;
    TerminalConfig terminal;
    AppearanceConfig appearance;
    // A folder whose sub-folders are templates for new project folders;
    // stored only when set.
    std::optional<std::string> project_templates_folder;
    // The user lets agents start, read and stop runs; stored only when true.
    bool agent_runs_allowed = false;
    UnknownMemberTable unknown;
    bool operator==(const AppConfig&) const = default;
};

// Gives `config` (a record from the page, which never sees unknown members)
// the unknown members `source` holds for the records it still has.
void carry_unknown_members(AppConfig& config, const UnknownMemberTable& source);

}  // namespace orvik
