#include "mcp/tools.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "lib/config_store.hpp"
#include "lib/json_writer.hpp"
#include "lib/text.hpp"
#include "mcp/argument_checks.hpp"
#include "mcp/json_rpc.hpp"

namespace orvik::mcp {

using nlohmann::json;

std::atomic<std::uint64_t> MCP_ID_COUNTER{1};

namespace {

constexpr const char* kProjectNotFound = "Project not found";
constexpr const char* kCategoryNotFound = "Category not found";

// --- reading arguments: anything that is not an object has no members.

const json* member(const json& arguments, const char* key) {
    if (!arguments.is_object()) return nullptr;
    auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

bool has_member(const json& arguments, const char* key) {
    return member(arguments, key) != nullptr;
}

bool is_null_member(const json& arguments, const char* key) {
    const json* value = member(arguments, key);
    return value && value->is_null();
}

// The trimmed text of a member that is a string with something in it.
std::optional<std::string> non_blank_string(const json& arguments, const char* key) {
    const json* value = member(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    std::string text = trimmed(value->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

// The first member present of `preferred` and `alias`, counted only when
// it is a string: a present but non-string preferred member hides the alias.
std::optional<std::string> string_of_first_present(const json& arguments, const char* preferred,
                                                   const char* alias) {
    const json* value = member(arguments, preferred);
    if (!value) value = member(arguments, alias);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// --- the working frame of a changing tool call: the writer lock, held from
// the read to the write, and a private copy of the configuration to change.
// Readers meanwhile keep answering from the held copy, which the write
// replaces as a whole.

struct Session {
    const AppHandle& app;
    std::string path;
    AppConfig config;
    ConfigWriteLock lock;
};

Result<json> finish_write(Session& session, json answer) {
    if (auto written = store_config_locked(session.lock, session.path, std::move(session.config));
        !written) {
        return fail(written.error());
    }
    if (session.app.emit) {
        // The window reloads on this; a failure to deliver it changes nothing here.
        try {
            session.app.emit(kConfigUpdatedEvent, nullptr);
        } catch (...) {
        }
    }
    return tool_result(std::move(answer));
}

// The first entry (category or editor) whose `field` equals `value`.
template <typename Entry>
const Entry* first_with(const std::vector<Entry>& entries, std::string Entry::*field,
                        const std::string& value) {
    for (const auto& entry : entries) {
        if (entry.*field == value) return &entry;
    }
    return nullptr;
}

// The id of that entry.
template <typename Entry>
std::optional<std::string> id_of_first(const std::vector<Entry>& entries, std::string Entry::*field,
                                       const std::string& value) {
    const Entry* entry = first_with(entries, field, value);
    return entry ? std::optional<std::string>(entry->id) : std::nullopt;
}

// The category the project's categoryId names, if it still exists.
const ProjectCategory* category_of(const AppConfig& config, const Project& project) {
    if (!project.category_id) return nullptr;
    return first_with(config.categories, &ProjectCategory::id, *project.category_id);
}

const EditorPreset* editor_with_id(const AppConfig& config, const std::optional<std::string>& id) {
    return id ? first_with(config.editors, &EditorPreset::id, *id) : nullptr;
}

// The project's own editor if it exists, else the default editor if that exists.
const EditorPreset* effective_editor(const AppConfig& config, const Project& project) {
    const EditorPreset* editor = editor_with_id(config, project.editor_id);
    return editor ? editor : editor_with_id(config, config.default_editor_id);
}

json editor_view(const EditorPreset& editor) {
    return {{"args", editor.args},
            {"command", editor.command},
            {"id", editor.id},
            {"name", editor.name}};
}

// Category finding for update_category and delete_category.
std::optional<std::size_t> find_category_index(const AppConfig& config, const json& arguments,
                                               const char* name_alias) {
    const auto id = string_of_first_present(arguments, "categoryId", "id");
    const auto name = string_of_first_present(arguments, "categoryName", name_alias);
    if (!id && !name) return std::nullopt;
    for (std::size_t i = 0; i < config.categories.size(); ++i) {
        const auto& c = config.categories[i];
        if ((id && c.id == *id) || (name && c.name == *name)) return i;
    }
    return std::nullopt;
}

// --- the tools

Result<json> list_projects(const AppConfig& config, const json&) {
    json projects = json::array();
    for (const auto& p : config.projects) projects.push_back(project_summary(config, p));
    return tool_result(json{{"projects", std::move(projects)}});
}

Result<json> get_project(const AppConfig& config, const json& arguments) {
    auto index = find_project_index(config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    return tool_result(project_detail(config, config.projects[*index]));
}

Result<json> list_categories(const AppConfig& config, const json&) {
    // One pass over the projects, not one per category.
    std::unordered_map<std::string_view, int> counts;
    for (const auto& p : config.projects) {
        if (p.category_id) ++counts[*p.category_id];
    }
    json categories = json::array();
    for (const auto& c : config.categories) {
        const auto found = counts.find(c.id);
        categories.push_back(
            {{"id", c.id}, {"name", c.name}, {"projectCount", found == counts.end() ? 0 : found->second}});
    }
    return tool_result(json{{"categories", std::move(categories)}});
}

Result<json> list_editors(const AppConfig& config, const json&) {
    json editors = json::array();
    for (const auto& e : config.editors) {
        json view = editor_view(e);
        view["isDefault"] =
            config.default_editor_id.has_value() && *config.default_editor_id == e.id;
        editors.push_back(std::move(view));
    }
    return tool_result(json{{"editors", std::move(editors)}});
}

Result<json> create_category(Session& s, const json& arguments) {
    const auto name = non_blank_string(arguments, "name");
    if (!name) return fail("Category name is required");
    if (id_of_first(s.config.categories, &ProjectCategory::name, *name)) {
        return fail("A Orvik category with this name already exists: " + *name);
    }
    s.config.categories.push_back({new_identifier(), *name});
    return finish_write(s, {{"category", category_detail(s.config, s.config.categories.back())}});
}

Result<json> update_category(Session& s, const json& arguments) {
    auto index = find_category_index(s.config, arguments, "currentName");
    if (!index) return fail(kCategoryNotFound);
    auto new_name = non_blank_string(arguments, "newName");
    if (!new_name) new_name = non_blank_string(arguments, "name");
    if (!new_name) return fail("New category name is required");
    const std::string found_id = s.config.categories[*index].id;
    for (const auto& c : s.config.categories) {
        if (c.id != found_id && c.name == *new_name) {
            return fail("Another Orvik category already uses this name: " + *new_name);
        }
    }
    s.config.categories[*index].name = *new_name;
    return finish_write(s, {{"category", category_detail(s.config, s.config.categories[*index])}});
}

Result<json> delete_category(Session& s, const json& arguments) {
    auto index = find_category_index(s.config, arguments, "name");
    if (!index) return fail(kCategoryNotFound);
    const ProjectCategory removed = s.config.categories[*index];
    s.config.categories.erase(s.config.categories.begin() + static_cast<std::ptrdiff_t>(*index));
    int moved = 0;
    for (auto& p : s.config.projects) {
        if (p.category_id && *p.category_id == removed.id) {
            p.category_id.reset();
            ++moved;
        }
    }
    return finish_write(s, {{"deletedCategory", {{"id", removed.id}, {"name", removed.name}}},
                            {"movedProjectCount", moved}});
}

Result<json> move_project_to_category(Session& s, const json& arguments) {
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    if (!has_member(arguments, "categoryId") && !has_member(arguments, "categoryName")) {
        return fail("categoryId or categoryName is required. Use null to clear the category.");
    }
    auto category = resolve_optional_category_id(s.config.categories, arguments);
    if (!category) return fail(category.error());
    Project& project = s.config.projects[*index];
    project.category_id = category.value();
    return finish_write(s, {{"project", project_detail(s.config, project)}});
}

Result<json> create_project(Session& s, const json& arguments) {
    if (auto refused = nul_in_launch_arguments(arguments)) return fail(*refused);
    const auto given_path = non_blank_string(arguments, "path");
    if (!given_path)
        return fail("Project path is required. Ask the user for the local project path.");
    const std::string path = expand_home_path(*given_path);
    if (const Project* existing = find_project_by_path(s.config.projects, path, std::nullopt)) {
        return fail("A Orvik project with this path already exists: " + existing->title);
    }

    Project project;
    project.id = new_identifier();
    if (auto title = non_blank_string(arguments, "title")) {
        project.title = *title;
    } else if (auto name = non_blank_string(arguments, "name")) {
        project.title = *name;
    } else if (auto component = last_path_component(path)) {
        project.title = *component;
    } else {
        project.title = "Untitled Project";
    }
    if (const json* description = member(arguments, "description");
        description && description->is_string()) {
        project.description = trimmed(description->get_ref<const std::string&>());
    }
    project.path = path;

    // Categories and editors that do not exist are passed over silently here.
    if (auto id = non_blank_string(arguments, "categoryId");
        id && id_of_first(s.config.categories, &ProjectCategory::id, *id)) {
        project.category_id = *id;
    } else if (auto name = non_blank_string(arguments, "categoryName")) {
        project.category_id = id_of_first(s.config.categories, &ProjectCategory::name, *name);
    }
    if (auto id = non_blank_string(arguments, "editorId");
        id && id_of_first(s.config.editors, &EditorPreset::id, *id)) {
        project.editor_id = *id;
    } else if (auto name = non_blank_string(arguments, "editorName")) {
        project.editor_id = id_of_first(s.config.editors, &EditorPreset::name, *name);
    }

    project.presets = parse_presets(member(arguments, "commands"));
    project.default_preset_id = project.presets.front().id;
    s.config.projects.push_back(project);

    return finish_write(s,
                        {{"optionalFields", json::array({"description", "categoryName/categoryId",
                                                         "editorName/editorId", "commands"})},
                         {"optionalInfoPrompt",
                          "项目已创建。若希望卡片更完整，您可以补充提供：项目简介、项目分类、默认编"
                          "辑器、执行命令列表。"},
                         {"project", project_detail(s.config, s.config.projects.back())}});
}

Result<json> update_project(Session& s, const json& arguments) {
    if (auto refused = nul_in_launch_arguments(arguments)) return fail(*refused);
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    Project project = s.config.projects[*index];

    if (auto given_path = non_blank_string(arguments, "path")) {
        const std::string path = expand_home_path(*given_path);
        if (const Project* other = find_project_by_path(s.config.projects, path, project.id)) {
            return fail("Another Orvik project already uses this path: " + other->title);
        }
        project.path = path;
    }

    if (auto title = non_blank_string(arguments, "title")) {
        project.title = *title;
    } else if (has_member(arguments, "projectId") || has_member(arguments, "id") ||
               has_member(arguments, "projectName")) {
        // "name" renames only when something else identified the project.
        if (auto name = non_blank_string(arguments, "name")) project.title = *name;
    }

    if (const json* description = member(arguments, "description")) {
        project.description =
            description->is_string() ? trimmed(description->get_ref<const std::string&>()) : "";
    }

    if (has_member(arguments, "categoryId") || has_member(arguments, "categoryName")) {
        auto category = resolve_optional_category_id(s.config.categories, arguments);
        if (!category) return fail(category.error());
        project.category_id = category.value();
    }

    if (has_member(arguments, "editorId") || has_member(arguments, "editorName")) {
        if (is_null_member(arguments, "editorId") || is_null_member(arguments, "editorName")) {
            project.editor_id.reset();
        } else if (auto id = non_blank_string(arguments, "editorId")) {
            if (!id_of_first(s.config.editors, &EditorPreset::id, *id))
                return fail("Editor id not found: " + *id);
            project.editor_id = *id;
        } else if (auto name = non_blank_string(arguments, "editorName")) {
            auto found = id_of_first(s.config.editors, &EditorPreset::name, *name);
            if (!found) return fail("Editor name not found: " + *name);
            project.editor_id = *found;
        } else {
            project.editor_id.reset();
        }
    }

    if (const json* commands = member(arguments, "commands")) {
        project.presets = parse_presets(commands);
        project.default_preset_id = project.presets.front().id;
    }

    s.config.projects[*index] = project;
    return finish_write(s, {{"project", project_detail(s.config, project)}});
}

Result<json> delete_project(Session& s, const json& arguments) {
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    const Project removed = s.config.projects[*index];
    s.config.projects.erase(s.config.projects.begin() + static_cast<std::ptrdiff_t>(*index));
    return finish_write(s,
                        {{"deletedProject",
                          {{"id", removed.id}, {"name", removed.title}, {"path", removed.path}}}});
}

using Reader = Result<json> (*)(const AppConfig&, const json&);
using Writer = Result<json> (*)(Session&, const json&);

// A tool either only reads (and answers from the held copy, beside any
// number of other readers) or changes the configuration under the writer lock.
struct Tool {
    Reader read = nullptr;
    Writer write = nullptr;
};

const std::map<std::string, Tool, std::less<>>& tool_table() {
    static const std::map<std::string, Tool, std::less<>> table = {
        {"get_project", {get_project, nullptr}},
        {"list_editors", {list_editors, nullptr}},
        {"list_projects", {list_projects, nullptr}},
        {"list_categories", {list_categories, nullptr}},
        {"create_category", {nullptr, create_category}},
        {"update_category", {nullptr, update_category}},
        {"delete_category", {nullptr, delete_category}},
        {"move_project_to_category", {nullptr, move_project_to_category}},
        {"create_project", {nullptr, create_project}},
        {"update_project", {nullptr, update_project}},
        {"delete_project", {nullptr, delete_project}},
    };
    return table;
}

Result<std::string> resolve_path(const AppHandle& app) {
    if (!app.config_path) return fail("unknown path");
    return app.config_path();
}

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

}  // namespace

Result<json> call_tool(const AppHandle& app, const std::string& name, const json& arguments) {
    auto path = resolve_path(app);
    if (!path) return fail(path.error());
    const auto& table = tool_table();
    const auto tool = table.find(name);
    if (tool != table.end() && tool->second.write) {
        auto lock = lock_config_writes(path.value());
        if (!lock) return fail(lock.error());
        // Read under the lock: the copy changed here is the newest there is.
        auto snapshot = read_config(path.value());
        if (!snapshot) return fail(snapshot.error());
        Session session{app, path.value(), *snapshot.value(), std::move(lock).value()};
        snapshot.value().reset();
        return tool->second.write(session, arguments);
    }
    // The configuration is read before the name is looked at, so a broken
    // file is reported even for a name outside the catalogue.
    auto snapshot = read_config(path.value());
    if (!snapshot) return fail(snapshot.error());
    if (tool == table.end()) return fail("Unknown tool: " + name);
    return tool->second.read(*snapshot.value(), arguments);
}

Result<PreparedAnswer> list_projects_text(const AppHandle& app) {
    auto path = resolve_path(app);
    if (!path) return fail(path.error());
    auto snapshot = read_config(path.value());
    if (!snapshot) return fail(snapshot.error());
    const AppConfig& config = *snapshot.value();
    return PreparedAnswer{list_projects_answer(config, true), list_projects_answer(config, false)};
}

std::string new_identifier() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const std::uint64_t counter = MCP_ID_COUNTER.fetch_add(1);
    return "mcp-" + std::to_string(ns > 0 ? static_cast<std::uint64_t>(ns) : 0) + "-" +
           std::to_string(counter);
}

std::string expand_home_path(const std::string& text) {
    const char* home = std::getenv("HOME");
    if (!home) return text;
    if (text == "~") return home;
    if (text.rfind("~/", 0) == 0) return std::string(home) + "/" + text.substr(2);
    return text;
}

std::string path_key(const std::string& text) {
    std::string key = trimmed(expand_home_path(text));
    if (key == "/") return key;
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

std::optional<std::size_t> find_project_index(const std::vector<Project>& projects,
                                              const json& arguments) {
    const auto id = string_of_first_present(arguments, "projectId", "id");
    const auto name = string_of_first_present(arguments, "projectName", "name");
    if (!id && !name) return std::nullopt;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if ((id && projects[i].id == *id) || (name && projects[i].title == *name)) return i;
    }
    return std::nullopt;
}

const Project* find_project_by_path(const std::vector<Project>& projects, const std::string& path,
                                    const std::optional<std::string>& skip_id) {
    const std::string key = path_key(path);
    for (const auto& p : projects) {
        if (skip_id && p.id == *skip_id) continue;
        if (path_key(p.path) == key) return &p;
    }
    return nullptr;
}

Result<std::optional<std::string>> resolve_optional_category_id(
    const std::vector<ProjectCategory>& categories, const json& arguments) {
    using Found = std::optional<std::string>;
    // An explicit null in either member clears the category, whatever the other says.
    if (is_null_member(arguments, "categoryId") || is_null_member(arguments, "categoryName")) {
        return Found{};
    }
    if (auto id = non_blank_string(arguments, "categoryId")) {
        if (auto found = id_of_first(categories, &ProjectCategory::id, *id)) return Found{found};
        return fail("Category id not found: " + *id);
    }
    if (auto name = non_blank_string(arguments, "categoryName")) {
        if (auto found = id_of_first(categories, &ProjectCategory::name, *name)) return Found{found};
        return fail("Category name not found: " + *name);
    }
    return Found{};
}

std::vector<LaunchPreset> parse_presets(const json* commands) {
    std::vector<LaunchPreset> presets;
    if (commands && commands->is_array()) {
        std::size_t position = 0;
        for (const auto& element : *commands) {
            const std::size_t at = position++;
            const auto command = non_blank_string(element, "command");
            if (!command) continue;
            std::string name;
            if (auto given = non_blank_string(element, "name")) {
                name = *given;
            } else {
                name = at == 0 ? "Start" : "Command";
            }
            presets.push_back({new_identifier(), name, *command});
        }
    }
    if (presets.empty()) presets.push_back({new_identifier(), "Start", "./start.sh"});
    return presets;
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
    int count = 0;
    for (const auto& p : config.projects) {
        if (p.category_id && *p.category_id == category.id) ++count;
    }
    return {{"id", category.id}, {"name", category.name}, {"projectCount", count}};
}

std::optional<std::string> last_path_component(const std::string& path) {
    // Components as a path reader sees them: empty ones and "." are skipped,
    // and a final ".." names no folder.
    std::string last;
    std::size_t start = 0;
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

}  // namespace orvik::mcp
