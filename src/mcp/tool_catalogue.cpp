/*
 * Builds the list of tools shown to agents, each with a name, a description and a JSON Schema for
 * its input. tools() appends one entry() after another in a fixed order, and schema() turns rows
 * of Argument into the properties, adding "required" and "anyOf" only where they are asked for.
 * Nothing is kept between calls, so a caller may alter the tree it gets. Since each schema forbids
 * additional properties, an alias that the argument readers accept has to be listed here too
 * before a client that follows the schema can send it.
 */
#include "mcp/tool_catalogue.hpp"

#include <initializer_list>
#include <utility>

namespace orvik::mcp {
namespace {

using nlohmann::json;

// One row of a schema. The two pointers are not owned, and schema() copies their text into the
// JSON. `type` is JSON rather than text so that it can hold either one type name or an array of
// them.
struct Argument {
    const char* name;
    json type;
    const char* description;
};

// Under "type", JSON Schema reads an array as "one of these". It serves members where null has a
// meaning of its own: clearing the category or going back to the default editor.
json nullable_string() { return json::array({"string", "null"}); }

// The schema of one launch command. Only "command" is required, as parse_presets accepts an
// element without a name.
json command_items() {
    return {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", json::array({"command"})},
        {"properties",
         {{"name", {{"type", "string"}, {"description", "Command name, for example Start."}}},
          {"command",
           {{"type", "string"}, {"description", "Executable command, for example ./start.sh."}}}}},
    };
}

// The default nullptr for `required` becomes JSON null, which stands for "leave the key out"; an
// empty `any_of` does the same for "anyOf".
json schema(std::initializer_list<Argument> arguments, json required = nullptr,
            std::initializer_list<const char*> any_of = {}) {
    json properties = json::object();
    for (const auto& argument : arguments) {
        json property = {{"type", argument.type}, {"description", argument.description}};
        // Compares the whole JSON value with a string, so it holds for the plain type "array"
        // only; a list of types such as nullable_string() gets no "items".
        if (argument.type == "array") property["items"] = command_items();
        // Objects of nlohmann::json are sorted by key, so the order of the rows does not show in
        // the output. A second row of the same name would replace the first.
        properties[argument.name] = std::move(property);
    }
    json out = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    if (!required.is_null()) out["required"] = std::move(required);
    if (any_of.size() > 0) {
        json alternatives = json::array();
        // {"projectId", "id"} becomes [{"required": ["projectId"]}, {"required": ["id"]}]: at
        // least one must be present, and several may be. The doubled braces matter: with single
        // ones the library would build the array ["required", [...]] instead of an object.
        for (const char* name : any_of) alternatives.push_back({{"required", json::array({name})}});
        out["anyOf"] = std::move(alternatives);
    }
    return out;
}

json entry(const char* name, const char* description, json input_schema) {
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(input_schema)}};
}

}  // namespace

json tools() {
    // Rows shared by the tools that identify a project in the same way, so that their wording
    // stays alike.
    const Argument project_id_alias{"id", "string", "Alias of projectId."};
    const Argument project_id{"projectId", "string", "The Orvik project id."};
    const Argument project_name_alias{"name", "string", "Alias of projectName."};
    const Argument project_name{"projectName", "string", "The Orvik project title."};

    json list = json::array();
    // No rows give an empty "properties", and with additional ones forbidden the only arguments
    // that fit are {}.
    list.push_back(entry(
        "list_projects",
        "Get the Orvik project list with project id, name, path, category, editor, and command "
        "summaries.",
        schema({})));
    list.push_back(entry("get_project",
                         "Get detailed Orvik project information by projectId or projectName.",
                         schema({project_id_alias, project_id, project_name_alias, project_name})));
    list.push_back(entry("list_categories",
                         "Get Orvik project categories with ids, names, and project counts.",
                         schema({})));
    list.push_back(
        entry("list_editors",
              "Get configured Orvik editors with ids, names, commands, args, and default status.",
              schema({})));
    list.push_back(entry("create_category", "Create a Orvik project category.",
                         schema({{"name", "string", "Category name."}}, json::array({"name"}))));
    // "name" means the new name here, so the current name has "currentName" as its alias. The
    // anyOf covers only how the category is identified.
    list.push_back(entry(
        "update_category",
        "Rename an existing Orvik project category by categoryId/id or categoryName/currentName.",
        schema({{"id", "string", "Alias of categoryId."},
                {"categoryId", "string", "The Orvik category id."},
                {"categoryName", "string", "The current Orvik category name."},
                {"currentName", "string", "Alias of categoryName."},
                {"name", "string", "Alias of newName."},
                {"newName", "string", "New category name."}},
               nullptr, {"categoryId", "id", "categoryName", "currentName"})));
    // With no new name to tell apart, "name" is free to be the alias of categoryName, unlike in
    // update_category.
    list.push_back(entry("delete_category",
                         "Delete a Orvik project category by categoryId/id or categoryName/name. "
                         "Projects in that category become uncategorized.",
                         schema({{"id", "string", "Alias of categoryId."},
                                 {"categoryId", "string", "The Orvik category id."},
                                 {"name", "string", "Alias of categoryName."},
                                 {"categoryName", "string", "The Orvik category name."}},
                                nullptr, {"categoryId", "id", "categoryName", "name"})));
    // "id" and "name" belong to the project here, so the category has only its long names, the
    // same two that resolve_optional_category_id reads. Those two may be null, while the members
    // that identify the project may not.
    list.push_back(entry(
        "move_project_to_category",
        "Move a Orvik project to an existing category, or clear the category by passing null for "
        "categoryId or categoryName.",
        schema({project_id_alias,
                project_id,
                project_name_alias,
                project_name,
                {"categoryId", nullable_string(),
                 "Existing Orvik category id, or null to make the project uncategorized."},
                {"categoryName", nullable_string(),
                 "Existing Orvik category name, or null to make the project uncategorized."}},
               nullptr, {"projectId", "id", "projectName", "name"})));
    // Only "path" is required, so {"path": "~/app"} fits the schema. Category and editor are plain
    // strings, without the null that update_project allows, and "name" stands for the title, as
    // there is no existing project to identify.
    list.push_back(entry(
        "create_project",
        "Create a Orvik project card. The project path is required. Title, description, category, "
        "editor, and commands are optional; if only path is supplied, infer the title from the "
        "path and use a default Start command. Agents may ask the user to optionally supplement "
        "description, category, editor, and commands, but those fields are not required.",
        schema({{"path", "string", "Local project path. Supports ~/path."},
                {"title", "string", "Optional project title. Defaults to the folder name."},
                {"name", "string", "Alias of title."},
                {"description", "string", "Optional project description."},
                {"categoryId", "string", "Optional existing Orvik category id."},
                {"categoryName", "string", "Optional existing Orvik category name."},
                {"editorId", "string", "Optional existing Orvik editor id."},
                {"editorName", "string", "Optional existing Orvik editor name."},
                {"commands", "array", "Optional launch commands."}},
               json::array({"path"}))));
    // The "name" row is written out instead of shared because it has two roles, which its
    // description explains to agents. It also counts towards anyOf, so {"name": "X"} alone fits
    // the schema.
    list.push_back(entry(
        "update_project",
        "Update an existing Orvik project card. Identify the project by projectId/id or "
        "projectName/name. Title, description, path, category, editor, and commands are optional.",
        schema({project_id_alias,
                project_id,
                {"name", "string",
                 "Alias of projectName when identifying a project, or alias of title when "
                 "title/projectName are not supplied."},
                {"projectName", "string", "The current Orvik project title."},
                {"title", "string", "New project title."},
                {"description", "string", "New project description."},
                {"path", "string",
                 "New local project path. Supports ~/path and must not duplicate another project."},
                {"categoryId", nullable_string(),
                 "Existing Orvik category id, or null to clear the category."},
                {"categoryName", nullable_string(),
                 "Existing Orvik category name, or null to clear the category."},
                {"editorId", nullable_string(),
                 "Existing Orvik editor id, or null to use the default editor."},
                {"editorName", nullable_string(),
                 "Existing Orvik editor name, or null to use the default editor."},
                {"commands", "array", "Replacement launch commands."}},
               nullptr, {"projectId", "id", "projectName", "name"})));
    // The alternatives keep the order given here, unlike the properties, because "anyOf" is an
    // array.
    list.push_back(entry("delete_project",
                         "Delete a Orvik project card by projectId/id or projectName/name.",
                         schema({project_id_alias, project_id, project_name_alias, project_name},
                                nullptr, {"projectId", "id", "projectName", "name"})));
    return list;
}

}  // namespace orvik::mcp
