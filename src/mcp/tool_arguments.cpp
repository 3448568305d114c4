#include "mcp/tool_arguments.hpp"

#include "lib/base/text.hpp"
#include "lib/config/catalogue.hpp"

namespace orvik::mcp {

using nlohmann::json;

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

std::optional<std::string> non_blank_string(const json& arguments, const char* key) {
    const json* value = member(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    std::string text = trimmed(value->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> string_of_first_present(const json& arguments, const char* preferred,
                                                   const char* alias) {
    const json* value = member(arguments, preferred);
    if (!value) value = member(arguments, alias);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::size_t> find_project_index(const std::vector<Project>& projects,
                                              const json& arguments) {
    return orvik::find_project_index(projects,
                                     string_of_first_present(arguments, "projectId", "id"),
                                     string_of_first_present(arguments, "projectName", "name"));
}

std::optional<std::size_t> find_category_index(const std::vector<ProjectCategory>& categories,
                                               const json& arguments, const char* name_alias) {
    return orvik::find_category_index(
        categories, string_of_first_present(arguments, "categoryId", "id"),
        string_of_first_present(arguments, "categoryName", name_alias));
}

Result<std::optional<std::string>> resolve_optional_category_id(
    const std::vector<ProjectCategory>& categories, const json& arguments) {
    using Found = std::optional<std::string>;
    // An explicit null in either member clears the category, whatever the other says.
    if (is_null_member(arguments, "categoryId") || is_null_member(arguments, "categoryName")) {
        return Found{};
    }
    const auto id = non_blank_string(arguments, "categoryId");
    const auto name = id ? std::nullopt : non_blank_string(arguments, "categoryName");
    if (!id && !name) return Found{};
    auto found = existing_category_id(categories, id, name);
    if (!found) return found.failure();
    return Found{std::move(found).value()};
}

std::vector<LaunchPreset> parse_presets(const json* commands) {
    std::vector<PresetDraft> drafts;
    if (commands && commands->is_array()) {
        drafts.reserve(commands->size());
        for (const auto& element : *commands) {
            drafts.push_back(
                {non_blank_string(element, "name"), non_blank_string(element, "command")});
        }
    }
    return build_presets(drafts);
}

}  // namespace orvik::mcp
