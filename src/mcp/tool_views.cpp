#include "mcp/tool_views.hpp"

#include "lib/base/json_writer.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"

namespace orvik::mcp {

using nlohmann::json;

json editor_view(const EditorPreset& editor) {
    return {{"args", editor.args},
            {"command", editor.command},
            {"id", editor.id},
            {"name", editor.name}};
}

json project_summary(const AppConfig& config, const Project& project) {
    const ProjectCategory* found = category_of(config, project);
    const json category = found ? json{{"id", found->id}, {"name", found->name}}
                                : json{{"id", nullptr}, {"name", kUncategorizedName}};

    const EditorPreset* editor = effective_editor(config, project);

    json commands = json::array();
    for (const auto& preset : project.presets) {
        commands.push_back({{"command", preset.command}, {"name", preset.name}});
    }
    return {{"id", project.id},
            {"name", project.title},
            {"path", project.path},
            {"category", category},
            {"editor", editor ? editor_view(*editor) : json(nullptr)},
            {"commands", commands}};
}

json project_detail(const AppConfig& config, const Project& project) {
    json detail = project_summary(config, project);
    detail["description"] = project.description;
    return detail;
}

json category_detail(const AppConfig& config, const ProjectCategory& category) {
    return {{"id", category.id},
            {"name", category.name},
            {"projectCount", project_count(config, category.id)}};
}

namespace {

void write_editor(JsonWriter& w, const EditorPreset& editor) {
    w.begin_object();
    w.key("args");
    w.string_list(editor.args);
    w.key("command");
    w.string(editor.command);
    w.key("id");
    w.string(editor.id);
    w.key("name");
    w.string(editor.name);
    w.end_object();
}

// The summary view in ascending key order, as project_summary builds it.
void write_project_summary(JsonWriter& w, const AppConfig& config, const Project& project) {
    w.begin_object();
    w.key("category");
    const ProjectCategory* category = category_of(config, project);
    w.begin_object();
    w.key("id");
    if (category) {
        w.string(category->id);
    } else {
        w.null();
    }
    w.key("name");
    w.string(category ? category->name : std::string(kUncategorizedName));
    w.end_object();
    w.key("commands");
    w.begin_array();
    for (const auto& preset : project.presets) {
        w.begin_object();
        w.key("command");
        w.string(preset.command);
        w.key("name");
        w.string(preset.name);
        w.end_object();
    }
    w.end_array();
    w.key("editor");
    if (const EditorPreset* editor = effective_editor(config, project)) {
        write_editor(w, *editor);
    } else {
        w.null();
    }
    w.key("id");
    w.string(project.id);
    w.key("name");
    w.string(project.title);
    w.key("path");
    w.string(project.path);
    w.end_object();
}

}  // namespace

std::string list_projects_answer(const AppConfig& config, bool indented) {
    std::string out;
    out.reserve(64 + config.projects.size() * (indented ? 560 : 320));
    JsonWriter w(out, indented);
    w.begin_object();
    w.key("projects");
    w.begin_array();
    for (const auto& project : config.projects) write_project_summary(w, config, project);
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace orvik::mcp
