#pragma once

// The persisted configuration: every project card, category, editor,
// terminal and appearance setting, and its JSON form.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.hpp"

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
    std::string theme_color = "blue";
    std::string interface_font = "geist";
    std::string color_mode = "light";
    std::string language = "zh-CN";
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

    bool empty() const {
        return root.empty() && projects.empty() && categories.empty() && editors.empty() &&
               terminals.empty() && presets.empty();
    }
    bool operator==(const UnknownMemberTable&) const = default;
};

struct AppConfig {
    std::vector<Project> projects;
    std::vector<ProjectCategory> categories;
    std::vector<EditorPreset> editors;
    std::optional<std::string> default_editor_id;
    std::vector<TerminalPreset> terminals;
    std::optional<std::string> default_terminal_id;
    TerminalConfig terminal;
    AppearanceConfig appearance;
    UnknownMemberTable unknown;
    bool operator==(const AppConfig&) const = default;
};

std::vector<ProjectCategory> default_categories();
std::vector<TerminalPreset> default_terminals();
std::string default_color_mode();
std::string default_interface_language();
// The terminal setting taken when the "terminal" key is missing altogether.
TerminalConfig default_terminal_config();
AppearanceConfig default_appearance();
// The document used when no configuration file exists yet.
AppConfig default_app_config();

// Reads configuration text strictly; failures carry " at line L column C".
// Unknown members are kept in `unknown`.
Result<AppConfig> read_app_config(std::string_view text);
// Reads an already parsed value (a command argument); failures carry no position.
Result<AppConfig> read_app_config_value(const nlohmann::json& value);
Result<TerminalConfig> read_terminal_config_value(const nlohmann::json& value);

// The written form: record key order, two-space indentation, no final
// newline; unknown members after the known ones of their record.
std::string write_app_config(const AppConfig& config);
// The page's form: the same keys compact, without unknown members.
std::string write_app_config_for_page(const AppConfig& config);

// Gives `config` (a record from the page, which never sees unknown members)
// the unknown members `source` holds for the records it still has.
void carry_unknown_members(AppConfig& config, const UnknownMemberTable& source);

// The same record as a JSON value with keys in record order.
nlohmann::ordered_json to_json(const AppConfig& config);
nlohmann::ordered_json to_json(const Project& project);
nlohmann::ordered_json to_json(const TerminalConfig& terminal);

}  // namespace orvik
