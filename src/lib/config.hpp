#pragma once

// The persisted configuration: every project card, category, editor,
// terminal and appearance setting, and its JSON form.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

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

struct AppConfig {
    std::vector<Project> projects;
    std::vector<ProjectCategory> categories;
    std::vector<EditorPreset> editors;
    std::optional<std::string> default_editor_id;
    std::vector<TerminalPreset> terminals;
    std::optional<std::string> default_terminal_id;
    TerminalConfig terminal;
    AppearanceConfig appearance;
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
Result<AppConfig> read_app_config(std::string_view text);
// Reads an already parsed value (a command argument); failures carry no position.
Result<AppConfig> read_app_config_value(const nlohmann::json& value);
Result<TerminalConfig> read_terminal_config_value(const nlohmann::json& value);

// The written form: record key order, two-space indentation, no final newline.
std::string write_app_config(const AppConfig& config);

// The same record as a JSON value with keys in record order.
nlohmann::ordered_json to_json(const AppConfig& config);
nlohmann::ordered_json to_json(const Project& project);
nlohmann::ordered_json to_json(const TerminalConfig& terminal);

}  // namespace orvik
