#include "lib/base/json_writer.hpp"
#include "lib/config/layout.hpp"
#include "lib/config/records.hpp"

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

using layout::Keeps;
using layout::Kind;
using layout::Shape;

// A value as a tree, keys in record order.
ordered_json tree_of(const Shape& shape, const void* target) {
    switch (shape.kind) {
        case Kind::String:
            return *static_cast<const std::string*>(target);
        case Kind::OptionalString: {
            const auto& text = *static_cast<const std::optional<std::string>*>(target);
            return text ? ordered_json(*text) : ordered_json(nullptr);
        }
        case Kind::List: {
            ordered_json out = ordered_json::array();
            const std::size_t n = shape.count(target);
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(tree_of(*shape.element, shape.at(target, i)));
            return out;
        }
        case Kind::Record: {
            ordered_json out = ordered_json::object();
            for (const auto& field : *shape.fields) {
                out[field.key] = tree_of(*field.shape, field.locate_const(target));
            }
            return out;
        }
    }
    return nullptr;
}

const UnknownMembers* unknown_in(const std::map<std::string, UnknownMembers, std::less<>>& table,
                                 const std::string& id) {
    if (table.empty()) return nullptr;
    const auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

// The unknown members kept for this record, if any; `project_id` is the id
// of the project a launch preset belongs to.
const UnknownMembers* unknown_for(const Shape& shape, const void* target,
                                  const UnknownMemberTable& table, const std::string* project_id) {
    switch (shape.keeps) {
        case Keeps::Nothing:
            return nullptr;
        case Keeps::Root:
            return &table.root;
        case Keeps::Project:
            return unknown_in(table.projects, static_cast<const Project*>(target)->id);
        case Keeps::Preset: {
            if (table.presets.empty() || !project_id) return nullptr;
            const auto found =
                table.presets.find({*project_id, static_cast<const LaunchPreset*>(target)->id});
            return found == table.presets.end() ? nullptr : &found->second;
        }
        case Keeps::Category:
            return unknown_in(table.categories, static_cast<const ProjectCategory*>(target)->id);
        case Keeps::Editor:
            return unknown_in(table.editors, static_cast<const EditorPreset*>(target)->id);
        case Keeps::Terminal:
            return unknown_in(table.terminals, static_cast<const TerminalPreset*>(target)->id);
    }
    return nullptr;
}

// Streams a value as text by the layout, with the kept unknown members
// after the known ones of their record (none when `table` is null).
void write_value(JsonWriter& w, const Shape& shape, const void* target,
                 const UnknownMemberTable* table, const std::string* project_id) {
    switch (shape.kind) {
        case Kind::String:
            w.string(*static_cast<const std::string*>(target));
            return;
        case Kind::OptionalString:
            w.optional(*static_cast<const std::optional<std::string>*>(target));
            return;
        case Kind::List: {
            w.begin_array();
            const std::size_t n = shape.count(target);
            for (std::size_t i = 0; i < n; ++i) {
                write_value(w, *shape.element, shape.at(target, i), table, project_id);
            }
            w.end_array();
            return;
        }
        case Kind::Record: {
            if (shape.keeps == Keeps::Project)
                project_id = &static_cast<const Project*>(target)->id;
            w.begin_object();
            for (const auto& field : *shape.fields) {
                w.key(field.key);
                write_value(w, *field.shape, field.locate_const(target), table, project_id);
            }
            if (table) {
                if (const UnknownMembers* members =
                        unknown_for(shape, target, *table, project_id)) {
                    for (const auto& [name, value] : *members) {
                        w.key(name);
                        w.value(value);
                    }
                }
            }
            w.end_object();
            return;
        }
    }
}

}  // namespace

ordered_json to_json(const Project& project) { return tree_of(layout::kProject, &project); }

ordered_json to_json(const TerminalConfig& terminal) {
    return tree_of(layout::kTerminalConfig, &terminal);
}

ordered_json to_json(const AppConfig& config) { return tree_of(layout::kAppConfig, &config); }

namespace {

// Both forms come from here; `table` is null for the page's form.
std::string write_config_text(const AppConfig& config, bool indented,
                              const UnknownMemberTable* table) {
    if (table && table->empty()) table = nullptr;
    std::string out;
    out.reserve(1024 + config.projects.size() * (indented ? 768 : 512));
    JsonWriter w(out, indented);
    write_value(w, layout::kAppConfig, &config, table, nullptr);
    return out;
}

// Keeps the entries of `from` whose id is among `ids`.
template <typename Records>
std::map<std::string, UnknownMembers, std::less<>> kept_for(
    const std::map<std::string, UnknownMembers, std::less<>>& from, const Records& records) {
    std::map<std::string, UnknownMembers, std::less<>> out;
    if (from.empty()) return out;
    for (const auto& record : records) {
        const auto found = from.find(record.id);
        if (found != from.end()) out.emplace(found->first, found->second);
    }
    return out;
}

}  // namespace

std::string write_app_config(const AppConfig& config) {
    return write_config_text(config, true, &config.unknown);
}

std::string write_app_config_for_page(const AppConfig& config) {
    return write_config_text(config, false, nullptr);
}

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
                const auto found = source.presets.find({project.id, preset.id});
                if (found != source.presets.end()) carried.presets.emplace(*found);
            }
        }
    }
    config.unknown = std::move(carried);
}

}  // namespace orvik
