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

namespace {

// Streams the written form directly: the same text as dump(2) of the
// ordered record (two-space indentation, ": " after keys, "[]" for empty
// lists, non-ASCII as is), without building a JSON tree first, which for
// large catalogues costs more than the rest of a save together.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void open_object() {
        out_ += '{';
        ++depth_;
        first_ = true;
    }
    void close_object() {
        --depth_;
        out_ += '\n';
        indent();
        out_ += '}';
        first_ = false;
    }
    void key(const char* name) {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        indent();
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }
    void string(const std::string& text) { escaped(text); }
    void optional(const std::optional<std::string>& text) {
        if (text) {
            escaped(*text);
        } else {
            out_ += "null";
        }
    }
    template <typename T, typename Each>
    void list(const std::vector<T>& items, Each each) {
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        ++depth_;
        bool first_item = true;
        for (const auto& item : items) {
            out_ += first_item ? "\n" : ",\n";
            first_item = false;
            indent();
            each(item);
        }
        --depth_;
        out_ += '\n';
        indent();
        out_ += ']';
        first_ = false;
    }

private:
    void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }

    void escaped(const std::string& text) {
        static const char* const kHex = "0123456789abcdef";
        out_ += '"';
        for (const char c : text) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default: {
                    const auto byte = static_cast<unsigned char>(c);
                    if (byte < 0x20) {
                        out_ += "\\u00";
                        out_ += kHex[byte >> 4];
                        out_ += kHex[byte & 0x0F];
                    } else {
                        out_ += c;
                    }
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace

std::string write_app_config(const AppConfig& config) {
    std::string out;
    out.reserve(512 + config.projects.size() * 640);
    Writer w(out);
    w.open_object();
    w.key("projects");
    w.list(config.projects, [&](const Project& p) {
        w.open_object();
        w.key("id");
        w.string(p.id);
        w.key("title");
        w.string(p.title);
        w.key("description");
        w.string(p.description);
        w.key("path");
        w.string(p.path);
        w.key("url");
        w.string(p.url);
        w.key("icon");
        w.optional(p.icon);
        w.key("iconColor");
        w.optional(p.icon_color);
        w.key("editorId");
        w.optional(p.editor_id);
        w.key("categoryId");
        w.optional(p.category_id);
        w.key("presets");
        w.list(p.presets, [&](const LaunchPreset& preset) {
            w.open_object();
            w.key("id");
            w.string(preset.id);
            w.key("name");
            w.string(preset.name);
            w.key("command");
            w.string(preset.command);
            w.close_object();
        });
        w.key("defaultPresetId");
        w.optional(p.default_preset_id);
        w.close_object();
    });
    w.key("categories");
    w.list(config.categories, [&](const ProjectCategory& c) {
        w.open_object();
        w.key("id");
        w.string(c.id);
        w.key("name");
        w.string(c.name);
        w.close_object();
    });
    w.key("editors");
    w.list(config.editors, [&](const EditorPreset& e) {
        w.open_object();
        w.key("id");
        w.string(e.id);
        w.key("name");
        w.string(e.name);
        w.key("command");
        w.string(e.command);
        w.key("args");
        w.list(e.args, [&](const std::string& arg) { w.string(arg); });
        w.close_object();
    });
    w.key("defaultEditorId");
    w.optional(config.default_editor_id);
    w.key("terminals");
    w.list(config.terminals, [&](const TerminalPreset& t) {
        w.open_object();
        w.key("id");
        w.string(t.id);
        w.key("name");
        w.string(t.name);
        w.key("kind");
        w.string(t.kind);
        w.key("command");
        w.string(t.command);
        w.close_object();
    });
    w.key("defaultTerminalId");
    w.optional(config.default_terminal_id);
    w.key("terminal");
    w.open_object();
    w.key("kind");
    w.string(config.terminal.kind);
    w.key("command");
    w.string(config.terminal.command);
    w.close_object();
    w.key("appearance");
    w.open_object();
    w.key("themeColor");
    w.string(config.appearance.theme_color);
    w.key("interfaceFont");
    w.string(config.appearance.interface_font);
    w.key("colorMode");
    w.string(config.appearance.color_mode);
    w.key("language");
    w.string(config.appearance.language);
    w.close_object();
    w.close_object();
    return out;
}

}  // namespace orvik
