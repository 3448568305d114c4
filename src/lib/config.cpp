/*
 * Supplies the default configuration and turns a configuration into JSON, either as an ordered
 * tree or directly as text. The text comes in two forms from one writer: an indented one that
 * includes members this program does not know, and a compact one for the page that leaves them
 * out. Those unknown members are kept beside the records in a table keyed by id, and can be
 * carried from one configuration to another before it is written. The tree and the text spell out
 * the same known members in the same order, so a new member has to be added to both.
 */
#include "config.hpp"

#include "json_writer.hpp"

namespace orvik {

using nlohmann::ordered_json;

// The ids are what projects refer to through `category_id`; the names are display text in Chinese,
// matching the default interface language.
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
    // The values are matched to members by position, and being strings they would still compile if
    // swapped, so a change of member order in AppearanceConfig must be followed here.
    return AppearanceConfig{"blue", "geist", default_color_mode(), default_interface_language()};
}

// Members not set here keep whatever AppConfig gives them on construction.
AppConfig default_app_config() {
    AppConfig config;
    config.categories = default_categories();
    config.terminals = default_terminals();
    // Must equal the id of an entry in default_terminals(), or the default would point at no
    // terminal.
    config.default_terminal_id = "system";
    config.terminal = default_terminal_config();
    config.appearance = default_appearance();
    return config;
}

namespace {

// An absent value becomes an explicit null, so the key is present in the output either way.
ordered_json optional(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

ordered_json to_json(const Project& p) {
    ordered_json presets = ordered_json::array();
    for (const auto& preset : p.presets) {
        presets.push_back({{"id", preset.id}, {"name", preset.name}, {"command", preset.command}});
    }
    // ordered_json keeps keys in the order they are inserted, so the order of these assignments is
    // the order in the output.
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

// Unknown members are not part of this tree; of the functions here, only write_app_config puts
// them out.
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

// The pointer leads into `table` and is null when the id has no unknown members. Records that
// share an id get the same members.
const UnknownMembers* unknown_in(const std::map<std::string, UnknownMembers, std::less<>>& table,
                                 const std::string& id) {
    if (table.empty()) return nullptr;
    const auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

// Call this while the record's object is still open, after its known members. Names are not
// compared with those already written, so the table must hold only members that the writer does
// not put out itself.
void write_unknown(JsonWriter& w, const UnknownMembers* members) {
    if (!members) return;
    for (const auto& [name, value] : *members) {
        w.key(name);
        w.value(value);
    }
}

// Both forms come from here; `table` is null for the page's form.
std::string write_config_text(const AppConfig& config, bool indented,
                              const UnknownMemberTable* table) {
    // Treating an empty table as none spares each record a lookup that could find nothing.
    if (table && table->empty()) table = nullptr;
    std::string out;
    // A rough guess that saves reallocations, not a limit: ten projects reserve 1024 + 10 * 768 =
    // 8704 bytes when indented and 6144 when compact. The string grows if more is needed.
    out.reserve(1024 + config.projects.size() * (indented ? 768 : 512));
    JsonWriter w(out, indented);
    w.begin_object();
    w.key("projects");
    w.begin_array();
    for (const Project& p : config.projects) {
        w.begin_object();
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
        w.begin_array();
        for (const LaunchPreset& preset : p.presets) {
            w.begin_object();
            w.key("id");
            w.string(preset.id);
            w.key("name");
            w.string(preset.name);
            w.key("command");
            w.string(preset.command);
            // Presets are looked up by project id and preset id together, so two projects can each
            // have a preset with the same id without mixing up their unknown members. The test for
            // empty avoids building that pair of ids for nothing.
            if (table && !table->presets.empty()) {
                const auto found = table->presets.find({p.id, preset.id});
                if (found != table->presets.end()) write_unknown(w, &found->second);
            }
            w.end_object();
        }
        w.end_array();
        w.key("defaultPresetId");
        w.optional(p.default_preset_id);
        // Comes after the presets array is closed, so these members land on the project and not on
        // its last preset.
        if (table) write_unknown(w, unknown_in(table->projects, p.id));
        w.end_object();
    }
    w.end_array();
    w.key("categories");
    w.begin_array();
    for (const ProjectCategory& c : config.categories) {
        w.begin_object();
        w.key("id");
        w.string(c.id);
        w.key("name");
        w.string(c.name);
        if (table) write_unknown(w, unknown_in(table->categories, c.id));
        w.end_object();
    }
    w.end_array();
    w.key("editors");
    w.begin_array();
    for (const EditorPreset& e : config.editors) {
        w.begin_object();
        w.key("id");
        w.string(e.id);
        w.key("name");
        w.string(e.name);
        w.key("command");
        w.string(e.command);
        w.key("args");
        w.string_list(e.args);
        if (table) write_unknown(w, unknown_in(table->editors, e.id));
        w.end_object();
    }
    w.end_array();
    w.key("defaultEditorId");
    w.optional(config.default_editor_id);
    w.key("terminals");
    w.begin_array();
    for (const TerminalPreset& t : config.terminals) {
        w.begin_object();
        w.key("id");
        w.string(t.id);
        w.key("name");
        w.string(t.name);
        w.key("kind");
        w.string(t.kind);
        w.key("command");
        w.string(t.command);
        if (table) write_unknown(w, unknown_in(table->terminals, t.id));
        w.end_object();
    }
    w.end_array();
    w.key("defaultTerminalId");
    w.optional(config.default_terminal_id);
    w.key("terminal");
    w.begin_object();
    w.key("kind");
    w.string(config.terminal.kind);
    w.key("command");
    w.string(config.terminal.command);
    w.end_object();
    w.key("appearance");
    w.begin_object();
    w.key("themeColor");
    w.string(config.appearance.theme_color);
    w.key("interfaceFont");
    w.string(config.appearance.interface_font);
    w.key("colorMode");
    w.string(config.appearance.color_mode);
    w.key("language");
    w.string(config.appearance.language);
    w.end_object();
    // Unknown members of the top level follow the known ones, just before the outermost object
    // closes.
    if (table) write_unknown(w, &table->root);
    w.end_object();
    return out;
}

// Keeps the entries of `from` whose id is among `ids`.
template <typename Records>
std::map<std::string, UnknownMembers, std::less<>> kept_for(
    const std::map<std::string, UnknownMembers, std::less<>>& from, const Records& records) {
    std::map<std::string, UnknownMembers, std::less<>> out;
    if (from.empty()) return out;
    // The records decide what stays: with entries for a and b in `from` and records b and c, only
    // b is kept. When two records share an id, the second emplace changes nothing.
    for (const auto& record : records) {
        const auto found = from.find(record.id);
        if (found != from.end()) out.emplace(found->first, found->second);
    }
    return out;
}

}  // namespace

// The unknown members come from the configuration itself, so carry_unknown_members has to run
// first if they are still held elsewhere.
std::string write_app_config(const AppConfig& config) {
    return write_config_text(config, true, &config.unknown);
}

// Text read back from this form has lost the unknown members, and they must be carried over from
// another table to survive a later write.
std::string write_app_config_for_page(const AppConfig& config) {
    return write_config_text(config, false, nullptr);
}

// Run this once the records are final, because entries are chosen by the ids present in `config`
// at that moment. A record that was removed or given another id loses its unknown members; those
// of the top level are kept whatever the records are.
void carry_unknown_members(AppConfig& config, const UnknownMemberTable& source) {
    UnknownMemberTable carried;
    carried.root = source.root;
    carried.projects = kept_for(source.projects, config.projects);
    carried.categories = kept_for(source.categories, config.categories);
    carried.editors = kept_for(source.editors, config.editors);
    carried.terminals = kept_for(source.terminals, config.terminals);
    if (!source.presets.empty()) {
        for (const auto& project : config.projects) {
            for (const auto& preset : project.presets) {
                // Both ids must match, so a preset moved to another project does not bring its
                // unknown members along.
                const auto found = source.presets.find({project.id, preset.id});
                if (found != source.presets.end()) carried.presets.emplace(*found);
            }
        }
    }
    // Replaces the previous table instead of merging with it. Since the new one is built aside and
    // assigned last, `source` may even be `config.unknown` itself.
    config.unknown = std::move(carried);
}

}  // namespace orvik
