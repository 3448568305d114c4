/*
 * Answers the agents' tool calls from one table of declarations, which pairs each tool name with
 * either a reader or a writer. call_tool finds the configuration's path and looks the name up; a
 * reader then runs on the shared snapshot, while a writer runs on a private copy inside a Session.
 * A writer checks its arguments, changes the copy, builds its answer from it and ends in
 * finish_write. The order lock, read, change, mark agent-written commands, store, emit has to be
 * kept. list_projects_answer is a second way to the project list, which yields text in pieces
 * instead of a JSON tree.
 */
#include "mcp/tools.hpp"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/base/text.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/store.hpp"
#include "lib/trust/agent_commands.hpp"
#include "mcp/argument_checks.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/run_tools.hpp"
#include "mcp/tool_arguments.hpp"
#include "mcp/tool_schema.hpp"
#include "mcp/tool_views.hpp"

namespace orvik::mcp {

using nlohmann::json;

namespace {

constexpr const char* kProjectNotFound = "Project not found";
constexpr const char* kCategoryNotFound = "Category not found";

// --- the working frame of a changing tool call: the writer lock, held from
// the read to the write, and a private copy of the configuration to change.
// Readers meanwhile keep answering from the held copy, which the write
// replaces as a whole.

struct Session {
    const AppHandle& app;
    std::string path;
    // A copy of *before that the writers change freely: a tool that fails halfway drops it with
    // the session, and the stored configuration stays as it was. finish_write moves it out, so
    // nothing may read it after that.
    AppConfig config;
    // Held for as long as the session lives and also handed to store_config_locked, so the store
    // happens under the same lock as the read it is based on.
    ConfigWriteLock lock;
    // The configuration as the call found it.
    ConfigSnapshot before;
};

// The last step of every writer. `answer` comes in by value and complete: callers build it from
// session.config, which this function moves from, so a view of the configuration cannot be made
// after the call. The new commands are found by comparing session.config with the untouched
// session.before.
Result<json> finish_write(Session& session, json answer) {
    // A command an agent wrote is noted before it is stored, so that it is
    // never in the catalogue unmarked; if it cannot be noted, it is not stored.
    if (const auto written = trust::commands_written(*session.before, session.config);
        !written.empty()) {
        // Failing to find the notes' path counts the same as failing to write them: both end in
        // `noted` and stop the store. A call that wrote no command never gets here, so a rename
        // still works when the notes cannot be written.
        auto notes = trust::agent_commands_path();
        const Status noted = notes ? trust::AgentCommandsFile(notes.value()).wrote(written)
                                   : Status(notes.failure());
        if (!noted) {
            return fail(
                "The preset command was not stored: it could not be marked as written by "
                "an agent (" +
                noted.error() + ").");
        }
    }
    // Moving the configuration saves copying the whole catalogue; session.config holds no usable
    // value from here on.
    if (auto written = store_config_locked(session.lock, session.path, std::move(session.config));
        !written) {
        return written.failure();
    }
    // Reached only once the store has succeeded, so the window never reloads for a change that was
    // refused. Without an emit function the event is skipped and the answer is the same.
    if (session.app.emit) {
        // The window reloads on this; a failure to deliver it changes nothing here.
        try {
            session.app.emit(kConfigUpdatedEvent, nullptr);
        } catch (...) {
        }
    }
    return tool_result(std::move(answer));
}

// --- the tools

Result<json> list_projects(const AppConfig& config, const json&) {
    // Builds the whole list as a tree and ignores its arguments. list_projects_answer gives the
    // same answer as text, so a change to the shape of this one has to be made in
    // list_projects_pieces too.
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
    // The map's keys are views of the ids held by config, so it must not outlive config. With
    // projects in categories a, a and b, one project in none, and the categories a and c, the
    // answer gives a 2 and c 0; the count for b matches no category and is not shown.
    for (const auto& p : config.projects) {
        if (p.category_id) ++counts[*p.category_id];
    }
    json categories = json::array();
    for (const auto& c : config.categories) {
        const auto found = counts.find(c.id);
        categories.push_back({{"id", c.id},
                              {"name", c.name},
                              {"projectCount", found == counts.end() ? 0 : found->second}});
    }
    return tool_result(json{{"categories", std::move(categories)}});
}

Result<json> list_editors(const AppConfig& config, const json&) {
    json editors = json::array();
    for (const auto& e : config.editors) {
        json view = editor_view(e);
        // Added here and not in editor_view, because it depends on the configuration and not on
        // the editor alone. With no default editor set, it is false for every editor.
        view["isDefault"] =
            config.default_editor_id.has_value() && *config.default_editor_id == e.id;
        editors.push_back(std::move(view));
    }
    return tool_result(json{{"editors", std::move(editors)}});
}

Result<json> create_category(Session& s, const json& arguments) {
    const auto name = non_blank_string(arguments, "name");
    if (!name) return fail("Category name is required");
    if (auto fits = text_within_limits(*name, "name", limits::TextKind::Name); !fits) {
        return fits.failure();
    }
    // The qualified name is the catalogue's own operation, not this tool function of the same
    // name. It changes s.config and returns the new category's index there, which the answer then
    // uses to read the category back.
    auto index = orvik::create_category(s.config, *name);
    if (!index) return index.failure();
    return finish_write(s, {{"category", category_detail(s.config, s.config.categories[*index])}});
}

Result<json> update_category(Session& s, const json& arguments) {
    // The last argument is the extra key that may name the category. It is "currentName" here,
    // where delete_category passes "name", because in this tool "name" is an alias of the new
    // name: {"currentName": "A", "name": "B"} renames A to B.
    auto index = find_category_index(s.config.categories, arguments, "currentName");
    if (!index) return fail(kCategoryNotFound);
    // `given` follows the key the new name really came from, so that a refusal for length names
    // the argument the agent sent. newName goes first; "name" is tried only when newName yields no
    // value, and the assignment inside that call moves `given` along with it.
    const char* given = "newName";
    auto new_name = non_blank_string(arguments, given);
    if (!new_name) new_name = non_blank_string(arguments, given = "name");
    if (!new_name) return fail("New category name is required");
    if (auto fits = text_within_limits(*new_name, given, limits::TextKind::Name); !fits) {
        return fits.failure();
    }
    if (auto renamed = rename_category(s.config, *index, *new_name); !renamed) {
        return renamed.failure();
    }
    return finish_write(s, {{"category", category_detail(s.config, s.config.categories[*index])}});
}

Result<json> delete_category(Session& s, const json& arguments) {
    auto index = find_category_index(s.config.categories, arguments, "name");
    if (!index) return fail(kCategoryNotFound);
    // The answer is made from what the operation returns, since *index no longer stands for this
    // category once it has been removed.
    const DeletedCategory deleted = orvik::delete_category(s.config, *index);
    return finish_write(
        s, {{"deletedCategory", {{"id", deleted.category.id}, {"name", deleted.category.name}}},
            {"movedProjectCount", deleted.moved_projects}});
}

Result<json> move_project_to_category(Session& s, const json& arguments) {
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    // Leaving both keys out is refused and not taken as a wish to clear, so a forgotten argument
    // cannot take a project out of its category. Clearing needs an explicit null.
    if (!has_member(arguments, "categoryId") && !has_member(arguments, "categoryName")) {
        return fail("categoryId or categoryName is required. Use null to clear the category.");
    }
    // The types are checked before the category is resolved, so a number or an object is reported
    // as a wrong type.
    for (const char* key : {"categoryId", "categoryName"}) {
        if (auto checked = string_or_null(arguments, key); !checked) return checked.failure();
    }
    // The result has three outcomes: a failure, which returns before anything is changed; an id,
    // which is stored; and an empty value, which clears the category.
    auto category = resolve_optional_category_id(s.config.categories, arguments);
    if (!category) return category.failure();
    // A reference into s.config, so the assignment below changes the very copy that finish_write
    // stores. The view in the answer is complete before that copy is moved away.
    Project& project = s.config.projects[*index];
    project.category_id = category.value();
    return finish_write(s, {{"project", project_detail(s.config, project)}});
}

// The values create_project and update_project store, refused when of the
// wrong type or beyond their limits: nothing is changed then.
Status checked_project_values(const json& arguments) {
    // Each key may be absent, a string or null. For "path" only the type is checked here: both
    // callers measure its length after making it absolute, since that is the form stored and "~/x"
    // grows when it is expanded.
    for (const char* key : {"title", "name", "description", "path", "categoryId", "categoryName",
                            "editorId", "editorName"}) {
        if (auto checked = string_or_null(arguments, key); !checked) return checked;
    }
    if (auto checked = well_formed_commands(arguments); !checked) return checked;
    // Stored trimmed, so measured trimmed. "name" is measured where it
    // becomes the title: it may only name the project to change.
    if (auto text = non_blank_string(arguments, "title")) {
        if (auto fits = text_within_limits(*text, "title", limits::TextKind::Name); !fits) {
            return fits;
        }
    }
    if (auto text = non_blank_string(arguments, "description")) {
        if (auto fits = text_within_limits(*text, "description", limits::TextKind::Description);
            !fits) {
            return fits;
        }
    }
    return commands_within_limits(arguments);
}

// The id of the first record whose `field` equals `value`, if any.
template <typename Record>
std::optional<std::string> id_of_first(const std::vector<Record>& records,
                                       std::string Record::*field, const std::string& value) {
    // `field` is a pointer to a member, so the same search serves ids and names. Called with the
    // id field, it only tells whether that id exists. The id is returned as a copy and stays valid
    // when the records change.
    const Record* record = first_with(records, field, value);
    return record ? std::optional<std::string>(record->id) : std::nullopt;
}

// Builds a new project from the arguments and appends it. Every check that can refuse comes before
// the push_back, and the project gets a fresh identifier, never one from the agent.
Result<json> create_project(Session& s, const json& arguments) {
    if (auto refused = nul_in_launch_arguments(arguments)) return fail(*refused);
    const auto given_path = non_blank_string(arguments, "path");
    if (!given_path)
        return fail("Project path is required. Ask the user for the local project path.");
    auto absolute = absolute_project_path(*given_path);
    if (!absolute) return absolute.failure();
    // The absolute form is the one measured, compared with the other projects and stored, so two
    // spellings of one path are compared after both have been resolved in the same way.
    const std::string path = absolute.value();
    if (auto fits = text_within_limits(path, "path", limits::TextKind::Path); !fits) {
        return fits.failure();
    }
    // std::nullopt means that no project is exempt from the comparison: a new project may not
    // share its path with any other. update_project passes its own id here instead.
    if (auto free = check_path_free(s.config, path, std::nullopt); !free) return free.failure();
    if (auto checked = checked_project_values(arguments); !checked) return checked.failure();

    Project project;
    project.id = new_identifier();
    // The title comes from the first source that has one: "title", then "name", then the last
    // component of the path, then kUntitledProjectTitle. For {"path": "/work/demo"} alone it is
    // "demo". "name" is measured only in the branch that uses it, so beside a "title" it is
    // neither stored nor refused for its length.
    if (auto title = non_blank_string(arguments, "title")) {
        project.title = *title;
    } else if (auto name = non_blank_string(arguments, "name")) {
        if (auto fits = text_within_limits(*name, "name", limits::TextKind::Name); !fits) {
            return fits.failure();
        }
        project.title = *name;
    } else if (auto component = last_path_component(path)) {
        project.title = *component;
    } else {
        project.title = kUntitledProjectTitle;
    }
    // The type was checked above, so a description that is not a string is null here; it is
    // treated like an absent one and leaves the new project's description as it was made.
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

    // Runs even when "commands" is absent, in which case parse_presets is handed a null pointer.
    // The tool's description promises a default Start command for a project created from its path
    // alone, so this call must not be made conditional as it is in update_project.
    set_presets(project, parse_presets(member(arguments, "commands")));
    s.config.projects.push_back(project);

    // The prompt says in Chinese that the project was created and that a description, a category,
    // a default editor and a list of commands may be added for a fuller card. The project is read
    // back from the end of the list, where it was just appended.
    return finish_write(
        s, {{"optionalFields", json::array({"description", "categoryName/categoryId",
                                            "editorName/editorId", "commands"})},
            {"optionalInfoPrompt",
             "项目已创建。若希望卡片更完整，您可以补充提供：项目简介、项目分类、默认编"
             "辑器、执行命令列表。"},
            {"project", project_detail(s.config, std::as_const(s.config.projects).back())}});
}

Result<json> update_project(Session& s, const json& arguments) {
    if (auto refused = nul_in_launch_arguments(arguments)) return fail(*refused);
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    // All changes go into this copy, which replaces the stored project only at the end. Until then
    // s.config still holds the old values, and check_path_free compares against those.
    Project project = std::as_const(s.config.projects)[*index];
    if (auto checked = checked_project_values(arguments); !checked) return checked.failure();

    if (auto given_path = non_blank_string(arguments, "path")) {
        auto absolute = absolute_project_path(*given_path);
        if (!absolute) return absolute.failure();
        const std::string path = absolute.value();
        if (auto fits = text_within_limits(path, "path", limits::TextKind::Path); !fits) {
            return fits.failure();
        }
        // The project's own id is exempt, so sending its present path again is not refused as a
        // duplicate.
        if (auto free = check_path_free(s.config, path, project.id); !free) return free.failure();
        project.path = path;
    }

    // "name" may either identify the project or rename it. {"projectId": "7", "name": "New"} sets
    // the title to "New"; {"name": "Old", "title": "New"} finds "Old" and renames it; {"name":
    // "Old"} alone only finds the project and leaves its title as it is.
    if (auto title = non_blank_string(arguments, "title")) {
        project.title = *title;
    } else if (has_member(arguments, "projectId") || has_member(arguments, "id") ||
               has_member(arguments, "projectName")) {
        // "name" renames only when something else identified the project.
        if (auto name = non_blank_string(arguments, "name")) {
            if (auto fits = text_within_limits(*name, "name", limits::TextKind::Name); !fits) {
                return fits.failure();
            }
            project.title = *name;
        }
    }

    // An absent description keeps the old one, while null or a blank string empties it.
    if (const json* description = member(arguments, "description")) {
        project.description =
            description->is_string() ? trimmed(description->get_ref<const std::string&>()) : "";
    }

    // Without either key the category is kept. With one, the rules are those of
    // move_project_to_category: an empty result clears it, and a failure ends the call with
    // nothing stored.
    if (has_member(arguments, "categoryId") || has_member(arguments, "categoryName")) {
        auto category = resolve_optional_category_id(s.config.categories, arguments);
        if (!category) return category.failure();
        project.category_id = category.value();
    }

    if (has_member(arguments, "editorId") || has_member(arguments, "editorName")) {
        const auto id = non_blank_string(arguments, "editorId");
        // The name is read only when there is no usable id, so an id always wins and a name that
        // disagrees with it is ignored.
        const auto name = id ? std::nullopt : non_blank_string(arguments, "editorName");
        // A null in either key clears the editor, even beside a value in the other: {"editorId":
        // null, "editorName": "Main"} clears it. So do keys that are present but yield no value.
        // Otherwise a lookup that fails is returned as an error, whereas create_project passes
        // over an editor it cannot find.
        if (is_null_member(arguments, "editorId") || is_null_member(arguments, "editorName") ||
            (!id && !name)) {
            project.editor_id.reset();
        } else {
            auto found = existing_editor_id(s.config.editors, id, name);
            if (!found) return found.failure();
            project.editor_id = std::move(found).value();
        }
    }

    // Presets are touched only when commands are given, so an update of the title alone keeps
    // them.
    if (const json* commands = member(arguments, "commands")) {
        set_presets(project, parse_presets(commands));
    }

    // The index found at the start still holds, since nothing in between adds or removes projects.
    // `project` is passed on without a move because the answer is made from it next.
    s.config.projects.replace(*index, project);
    return finish_write(s, {{"project", project_detail(s.config, project)}});
}

Result<json> delete_project(Session& s, const json& arguments) {
    auto index = find_project_index(s.config.projects, arguments);
    if (!index) return fail(kProjectNotFound);
    // Returned by value, so the id, title and path are still there for the answer after the
    // project has left s.config.
    const Project removed = orvik::delete_project(s.config, *index);
    return finish_write(s,
                        {{"deletedProject",
                          {{"id", removed.id}, {"name", removed.title}, {"path", removed.path}}}});
}

using Reader = Result<json> (*)(const AppConfig&, const json&);
using Writer = Result<json> (*)(Session&, const json&);

// A tool either only reads (and answers from the held copy, beside any
// number of other readers) or changes the configuration under the writer lock.
struct ToolRun {
    // Exactly one of the two is set, which reads() and writes() ensure. call_tool tests only
    // `write` and calls `read` unchecked otherwise, so a declaration with neither would call a
    // null pointer.
    Reader read = nullptr;
    Writer write = nullptr;
};
ToolRun reads(Reader read) { return {read, nullptr}; }
ToolRun writes(Writer write) { return {nullptr, write}; }

struct ToolDeclaration {
    const char* name;
    const char* description;
    json input_schema;
    ToolRun run;
};

// Everything about each tool, in the order tools/list offers them: what agents
// are told it does, the arguments it takes, and what runs it.
const std::vector<ToolDeclaration>& tool_declarations() {
    // Built once, on first use, and never changed after that, so the pointers find_tool returns
    // into it stay valid. The run tools are declared with reads() although they start and stop
    // processes: what counts here is that they leave the catalogue alone and need no writer lock.
    static const std::vector<ToolDeclaration> declarations = [] {
        // Arguments that mean the same in several tools. update_project writes out its own "name",
        // because there it can also be an alias of the title.
        const Argument project_id_alias{"id", "string", "Alias of projectId."};
        const Argument project_id{"projectId", "string", "The Orvik project id."};
        const Argument project_name_alias{"name", "string", "Alias of projectName."};
        const Argument project_name{"projectName", "string", "The Orvik project title."};

        return std::vector<ToolDeclaration>{
            {"list_projects",
             "Get the Orvik project list with project id, name, path, category, editor, and "
             "command summaries.",
             schema({}), reads(list_projects)},
            {"get_project", "Get detailed Orvik project information by projectId or projectName.",
             schema({project_id_alias, project_id, project_name_alias, project_name}),
             reads(get_project)},
            {"list_categories", "Get Orvik project categories with ids, names, and project counts.",
             schema({}), reads(list_categories)},
            {"list_editors",
             "Get configured Orvik editors with ids, names, commands, args, and default status.",
             schema({}), reads(list_editors)},
            {"create_category", "Create an Orvik project category.",
             schema({{"name", "string", "Category name."}}, json::array({"name"})),
             writes(create_category)},
            {"update_category",
             "Rename an existing Orvik project category by categoryId/id or "
             "categoryName/currentName.",
             schema({{"id", "string", "Alias of categoryId."},
                     {"categoryId", "string", "The Orvik category id."},
                     {"categoryName", "string", "The current Orvik category name."},
                     {"currentName", "string", "Alias of categoryName."},
                     {"name", "string", "Alias of newName."},
                     {"newName", "string", "New category name."}},
                    nullptr, {"categoryId", "id", "categoryName", "currentName"}),
             writes(update_category)},
            {"delete_category",
             "Delete an Orvik project category by categoryId/id or categoryName/name. Projects in "
             "that category become uncategorized.",
             schema({{"id", "string", "Alias of categoryId."},
                     {"categoryId", "string", "The Orvik category id."},
                     {"name", "string", "Alias of categoryName."},
                     {"categoryName", "string", "The Orvik category name."}},
                    nullptr, {"categoryId", "id", "categoryName", "name"}),
             writes(delete_category)},
            {"move_project_to_category",
             "Move an Orvik project to an existing category, or clear the category by passing null "
             "for categoryId or categoryName.",
             schema({project_id_alias,
                     project_id,
                     project_name_alias,
                     project_name,
                     {"categoryId", nullable_string(),
                      "Existing Orvik category id, or null to make the project uncategorized."},
                     {"categoryName", nullable_string(),
                      "Existing Orvik category name, or null to make the project uncategorized."}},
                    nullptr, {"projectId", "id", "projectName", "name"}),
             writes(move_project_to_category)},
            {"create_project",
             "Create an Orvik project card. The project path is required. Title, description, "
             "category, editor, and commands are optional; if only path is supplied, infer the "
             "title from the path and use a default Start command. Agents may ask the user to "
             "optionally supplement description, category, editor, and commands, but those fields "
             "are not required.",
             schema({{"path", "string", "Local project path. Supports ~/path."},
                     {"title", "string", "Optional project title. Defaults to the folder name."},
                     {"name", "string", "Alias of title."},
                     {"description", "string", "Optional project description."},
                     {"categoryId", "string", "Optional existing Orvik category id."},
                     {"categoryName", "string", "Optional existing Orvik category name."},
                     {"editorId", "string", "Optional existing Orvik editor id."},
                     {"editorName", "string", "Optional existing Orvik editor name."},
                     {"commands", "array", "Optional launch commands."}},
                    json::array({"path"})),
             writes(create_project)},
            {"update_project",
             "Update an existing Orvik project card. Identify the project by projectId/id or "
             "projectName/name. Title, description, path, category, editor, and commands are "
             "optional.",
             schema({project_id_alias,
                     project_id,
                     {"name", "string",
                      "Alias of projectName when identifying a project, or alias of title when "
                      "title/projectName are not supplied."},
                     {"projectName", "string", "The current Orvik project title."},
                     {"title", "string", "New project title."},
                     {"description", "string", "New project description."},
                     {"path", "string",
                      "New local project path. Supports ~/path and must not duplicate another "
                      "project."},
                     {"categoryId", nullable_string(),
                      "Existing Orvik category id, or null to clear the category."},
                     {"categoryName", nullable_string(),
                      "Existing Orvik category name, or null to clear the category."},
                     {"editorId", nullable_string(),
                      "Existing Orvik editor id, or null to use the default editor."},
                     {"editorName", nullable_string(),
                      "Existing Orvik editor name, or null to use the default editor."},
                     {"commands", "array", "Replacement launch commands."}},
                    nullptr, {"projectId", "id", "projectName", "name"}),
             writes(update_project)},
            {"delete_project", "Delete an Orvik project card by projectId/id or projectName/name.",
             schema({project_id_alias, project_id, project_name_alias, project_name}, nullptr,
                    {"projectId", "id", "projectName", "name"}),
             writes(delete_project)},
            {"list_runs",
             "List the runs of launch presets going or ended in Orvik's run panel: id, project, "
             "preset, state (running, exited, killed, failed), exit code and start time. Off "
             "until the user turns on \"Let agents start and stop runs\" in Orvik's MCP panel; "
             "while off, every call answers an error saying so.",
             schema({}), reads(list_runs_tool)},
            {"start_run",
             "Start a project's launch preset in Orvik's run panel, as its launch button does: "
             "the preset's command as stored in the catalogue runs on the user's machine in the "
             "project folder. presetId is optional (the project's default preset otherwise). An "
             "agent that writes a preset and then starts it runs a command of its own, which is "
             "why this is off until the user turns on \"Let agents start and stop runs\" in "
             "Orvik's MCP panel. Runs started through `orvik mcp` belong to that process and end "
             "with it.",
             schema({project_id,
                     {"presetId", "string", "The preset's id; the default preset when left out."}},
                    json::array({"projectId"})),
             reads(start_run_tool)},
            {"read_run_output",
             "Read what a run printed, with terminal control sequences removed: from the byte "
             "offset `since` (0 by default) at most maxBytes (64 KiB by default, 1 MiB at most). "
             "Answers the text, the offset to read on from (next), whether more is waiting, and "
             "whether output was dropped from the run's in-memory ring meanwhile. Off until the "
             "user allows agents to start and stop runs.",
             schema({{"runId", "string", "The run's id, from start_run or list_runs."},
                     {"since", "integer", "Byte offset to read from; 0 by default."},
                     {"maxBytes", "integer",
                      "At most this many bytes; 65536 by default, 1048576 at most."}},
                    json::array({"runId"})),
             reads(read_run_output_tool)},
            {"stop_run",
             "Stop a run: SIGTERM to its process group, SIGKILL after 5 s. Off until the user "
             "allows agents to start and stop runs.",
             schema({{"runId", "string", "The run's id, from start_run or list_runs."}},
                    json::array({"runId"})),
             reads(stop_run_tool)},
        };
    }();
    return declarations;
}

// Names are compared exactly, case included. Null means that there is no such tool, and each
// caller has to handle it.
const ToolDeclaration* find_tool(std::string_view name) {
    for (const auto& tool : tool_declarations()) {
        if (name == tool.name) return &tool;
    }
    return nullptr;
}

// The path is asked for again on each call and not kept, so a change of it takes effect with the
// next call. A handle without the function gives an error and no default path.
Result<std::string> resolve_path(const AppHandle& app) {
    if (!app.config_path) return fail("unknown path");
    return app.config_path();
}

}  // namespace

json tools() {
    json list = json::array();
    for (const auto& tool : tool_declarations()) {
        list.push_back({{"name", tool.name},
                        {"description", tool.description},
                        {"inputSchema", tool.input_schema}});
    }
    return list;
}

Result<json> call_tool(const AppHandle& app, const std::string& name, const json& arguments,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
    auto path = resolve_path(app);
    if (!path) return path.failure();
    const ToolDeclaration* tool = find_tool(name);
    // An unknown name also passes this test by, and is reported further down, after the read.
    if (tool && tool->run.write) {
        // The deadline limits only the wait for the lock, not the work done once it is held.
        auto lock = lock_config_writes(
            path.value(), deadline.value_or(std::chrono::steady_clock::now() + kWriterLockWait));
        if (!lock) return lock.failure();
        // Read under the lock: the copy changed here is the newest there is.
        auto snapshot = read_config(path.value());
        if (!snapshot) return snapshot.failure();
        // Braced initializers are evaluated from left to right, so the configuration is copied out
        // of the snapshot before the snapshot itself is moved into `before`. The order of
        // Session's members therefore matters: with `before` ahead of `config`, the copy would be
        // made from a snapshot already moved away.
        Session session{app, path.value(), *snapshot.value(), std::move(lock).value(),
                        std::move(snapshot).value()};
        return tool->run.write(session, arguments);
    }
    // The configuration is read before the name is looked at, so a broken
    // file is reported even for a name outside the catalogue.
    auto snapshot = read_config(path.value());
    if (!snapshot) return snapshot.failure();
    if (!tool) return fail("Unknown tool: " + name);
    // `snapshot` stays in scope for the whole call and keeps this configuration alive, even if a
    // writer stores a new one meanwhile. The reader works on one consistent state and takes no
    // lock.
    return tool->run.read(*snapshot.value(), arguments);
}

// False for an unknown name, and also for start_run and stop_run, which act on processes and not
// on the catalogue.
bool changes_the_catalogue(std::string_view name) {
    const ToolDeclaration* tool = find_tool(name);
    return tool && tool->run.write;
}

// Drawn from the same table and the same `write` test as changes_the_catalogue, so the two cannot
// disagree. The list is made once, in the order of the declarations, from create_category to
// delete_project.
const std::vector<std::string>& changing_tool_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& tool : tool_declarations()) {
            if (tool.run.write) out.emplace_back(tool.name);
        }
        return out;
    }();
    return names;
}

// Takes the path and then the configuration in the same order as call_tool, which keeps the errors
// the same. The snapshot is moved into the pieces, which are made after this function has returned
// and need the configuration to live until the last one.
Result<AnswerPieces> list_projects_answer(const AppHandle& app, std::string id_text) {
    auto path = resolve_path(app);
    if (!path) return path.failure();
    auto snapshot = read_config(path.value());
    if (!snapshot) return snapshot.failure();
    return list_projects_pieces(std::move(snapshot).value(), std::move(id_text));
}

}  // namespace orvik::mcp
