#include "config.hpp"

namespace orvik {

using nlohmann::ordered_json;

std::vector<ProjectCategory> default_categories() {
    return {{"category-1", "分类 1"}, {"category-2", "分类 2"}};
}

std::vector<TerminalPreset> default_terminals() {
    return {{"system", "系统默认终端", "system", ""}};
}

std::string default_color_mode() { return "light"; }
std::string default_interface_language() { return "zh-CN"; }

TerminalConfig default_terminal_config() { return {"system", ""}; }

AppearanceConfig default_appearance() {
    return AppearanceConfig{"blue", "geist", default_color_mode(), default_interface_language()};
}

AppConfig default_app_config() {
    AppConfig config;
    config.categories = default_categories();
    config.terminals = default_terminals();
    config.default_terminal_id = "system";
    config.terminal = default_terminal_config();
    config.appearance = default_appearance();
    return config;
}

namespace {

ordered_json optional(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

ordered_json to_json(const Project& p) {
    ordered_json presets = ordered_json::array();
    for (const auto& preset : p.presets) {
        presets.push_back({{"id", preset.id}, {"name", preset.name}, {"command", preset.command}});
    }
    ordered_json out = ordered_json::object();
    out["id"] = p.id;
    out["title"] = p.title;
    out["description"] = p.description;
    out["path"] = p.path;
    out["url"] = p.url;
    out["icon"] = optional(p.icon);
    out["iconColor"] = optional(p.icon_color);
    out["editorId"] = optional(p.editor_id);
    out["categoryId"] = optional(p.category_id);
    out["presets"] = std::move(presets);
    out["defaultPresetId"] = optional(p.default_preset_id);
    return out;
}

ordered_json to_json(const TerminalConfig& terminal) {
    ordered_json out = ordered_json::object();
    out["kind"] = terminal.kind;
    out["command"] = terminal.command;
    return out;
}

ordered_json to_json(const AppConfig& config) {
    ordered_json projects = ordered_json::array();
    for (const auto& p : config.projects) projects.push_back(to_json(p));

    ordered_json categories = ordered_json::array();
    for (const auto& c : config.categories) {
        ordered_json category = ordered_json::object();
        category["id"] = c.id;
        category["name"] = c.name;
        categories.push_back(std::move(category));
    }

    ordered_json editors = ordered_json::array();
    for (const auto& e : config.editors) {
        ordered_json editor = ordered_json::object();
        editor["id"] = e.id;
        editor["name"] = e.name;
        editor["command"] = e.command;
        editor["args"] = e.args;
        editors.push_back(std::move(editor));
    }

    ordered_json terminals = ordered_json::array();
    for (const auto& t : config.terminals) {
        ordered_json terminal = ordered_json::object();
        terminal["id"] = t.id;
        terminal["name"] = t.name;
        terminal["kind"] = t.kind;
        terminal["command"] = t.command;
        terminals.push_back(std::move(terminal));
    }

    ordered_json appearance = ordered_json::object();
    appearance["themeColor"] = config.appearance.theme_color;
    appearance["interfaceFont"] = config.appearance.interface_font;
    appearance["colorMode"] = config.appearance.color_mode;
    appearance["language"] = config.appearance.language;

    ordered_json out = ordered_json::object();
    out["projects"] = std::move(projects);
    out["categories"] = std::move(categories);
    out["editors"] = std::move(editors);
    out["defaultEditorId"] = optional(config.default_editor_id);
    out["terminals"] = std::move(terminals);
    out["defaultTerminalId"] = optional(config.default_terminal_id);
    out["terminal"] = to_json(config.terminal);
    out["appearance"] = std::move(appearance);
    return out;
}

std::string write_app_config(const AppConfig& config) {
    // dump(2) gives exactly the written form: ": " separators, "[]" for
    // empty lists, non-ASCII text as is, and no final newline.
    return to_json(config).dump(2);
}

}  // namespace orvik
