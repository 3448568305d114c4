#include "mcp/tool_views.hpp"

#include "lib/base/json_builder.hpp"
#include "lib/base/json_writer.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"

namespace orvik::mcp {

using nlohmann::json;

namespace {

// The views, each declared once and walked into either a tree (JsonBuilder)
// or text (JsonWriter). Keys come in ascending order, the order of the
// tree's own dump, so that both give the same bytes.

template <typename Out>
void write_editor(Out& out, const EditorPreset& editor) {
    out.begin_object();
    out.key("args");
    out.string_list(editor.args);
    out.key("command");
    out.string(editor.command);
    out.key("id");
    out.string(editor.id);
    out.key("name");
    out.string(editor.name);
    out.end_object();
}

// {category: {id, name}, commands: [{command, name}], editor, id, name, path}
template <typename Out>
void write_project_summary(Out& out, const AppConfig& config, const Project& project) {
    out.begin_object();
    out.key("category");
    const ProjectCategory* category = category_of(config, project);
    out.begin_object();
    out.key("id");
    if (category) {
        out.string(category->id);
    } else {
        out.null();
    }
    out.key("name");
    out.string(category ? std::string_view(category->name) : kUncategorizedName);
    out.end_object();
    out.key("commands");
    out.begin_array();
    for (const auto& preset : project.presets) {
        out.begin_object();
        out.key("command");
        out.string(preset.command);
        out.key("name");
        out.string(preset.name);
        out.end_object();
    }
    out.end_array();
    out.key("editor");
    if (const EditorPreset* editor = effective_editor(config, project)) {
        write_editor(out, *editor);
    } else {
        out.null();
    }
    out.key("id");
    out.string(project.id);
    out.key("name");
    out.string(project.title);
    out.key("path");
    out.string(project.path);
    out.end_object();
}

}  // namespace

json editor_view(const EditorPreset& editor) {
    JsonBuilder tree;
    write_editor(tree, editor);
    return tree.take();
}

json project_summary(const AppConfig& config, const Project& project) {
    JsonBuilder tree;
    write_project_summary(tree, config, project);
    return tree.take();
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
