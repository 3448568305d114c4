/*
 * Builds the static tables that describe the configuration's records, so that code walking them
 * needs no knowledge of the C++ types. A shape says what kind of value it is and carries
 * type-erased functions to reset, extend or index it; a field ties a key to a shape and to
 * functions that find the member in its record. Walking starts at kAppConfig and goes from shape
 * to fields to the shapes of their members. The tables refer to one another by address, so the
 * objects must keep static lifetime.
 */
#include "lib/config/layout.hpp"

#include <optional>
#include <string>

#include "lib/config/records.hpp"

namespace orvik::layout {
namespace {

// Takes a member pointer's type apart to find the record it belongs to: for &Project::title the
// owner is Project. This lets field name the member alone, without repeating the record's type.
template <typename T>
struct MemberOf;
template <typename Owner, typename Value>
struct MemberOf<Value Owner::*> {
    using owner = Owner;
};

// The member is a template argument, so each one yields its own plain function that fits the
// pointer in Field. The record passed must really be an Owner; the cast from void checks nothing.
template <auto member>
void* locate(void* record) {
    using Owner = typename MemberOf<decltype(member)>::owner;
    return &(static_cast<Owner*>(record)->*member);
}

template <auto member>
const void* locate_const(const void* record) {
    using Owner = typename MemberOf<decltype(member)>::owner;
    return &(static_cast<const Owner*>(record)->*member);
}

// One field: its key, shape, whether it is required, and its member.
template <auto member>
Field field(const char* key, const Shape* shape, bool required) {
    // Nothing compares the shape with the member's type, so a new field must be paired by hand: a
    // std::optional<std::string> member, for example, must not be given kString.
    return Field{key, shape, required, locate<member>, locate_const<member>};
}

// Assigns a freshly built value, so members take the defaults of their declarations and a list
// becomes empty.
template <typename T>
void reset_to_default(void* target) {
    *static_cast<T*>(target) = T{};
}

// The address is that of the element inside the list. For a vector it holds until the next append,
// which may move the elements, so an element should be filled before another is added.
template <typename List>
void* append_default(void* list) {
    return &static_cast<List*>(list)->emplace_back();
}

template <typename List>
std::size_t count_of(const void* list) {
    return static_cast<const List*>(list)->size();
}

// The index is not checked here and must be below what count_of answers for the same list.
template <typename List>
const void* element_at(const void* list, std::size_t index) {
    return &(*static_cast<const List*>(list))[index];
}

// The container defaults to a vector; another type can be named if it offers emplace_back, size
// and indexing, as the project list does.
template <typename T, typename List = std::vector<T>>
Shape list_of(const Shape* element) {
    // The values are matched by position to the members of Shape, so reordering that struct means
    // reordering these too. A list has no name and no fields of its own.
    return Shape{Kind::List,
                 nullptr,
                 element,
                 nullptr,
                 reset_to_default<List>,
                 append_default<List>,
                 Keeps::Nothing,
                 count_of<List>,
                 element_at<List>};
}

// A record leaves element, append, count and at null, so the kind must be tested before one of
// them is called.
template <typename T>
Shape record(const char* name, const std::vector<Field>* fields, Keeps keeps = Keeps::Nothing) {
    return Shape{Kind::Record, name, nullptr, fields, reset_to_default<T>, nullptr, keeps};
}

// Scalar shapes carry the kind alone. Their reset is null as well, so code that handles a scalar
// must store to the member according to its kind.
const Shape kString{Kind::String};
const Shape kOptionalString{Kind::OptionalString};
const Shape kFlag{Kind::Flag};
const Shape kSetString{Kind::SetString};
const Shape kStringList = list_of<std::string>(&kString);

const std::vector<Field> kLaunchPresetFields{
    field<&LaunchPreset::id>("id", &kString, true),
    field<&LaunchPreset::name>("name", &kString, true),
    field<&LaunchPreset::command>("command", &kString, true)};
const Shape kLaunchPreset =
    record<LaunchPreset>("LaunchPreset", &kLaunchPresetFields, Keeps::Preset);
const Shape kLaunchPresetList = list_of<LaunchPreset>(&kLaunchPreset);

const std::vector<Field> kProjectFields{
    field<&Project::id>("id", &kString, true),
    field<&Project::title>("title", &kString, true),
    field<&Project::description>("description", &kString, false),
    field<&Project::path>("path", &kString, true),
    field<&Project::url>("url", &kString, false),
    field<&Project::icon>("icon", &kOptionalString, false),
    field<&Project::icon_color>("iconColor", &kOptionalString, false),
    field<&Project::editor_id>("editorId", &kOptionalString, false),
    field<&Project::category_id>("categoryId", &kOptionalString, false),
    field<&Project::presets>("presets", &kLaunchPresetList, false),
    field<&Project::default_preset_id>("defaultPresetId", &kOptionalString, false),
    field<&Project::pinned>("pinned", &kFlag, false),
};
}  // namespace
// Defined between two unnamed namespaces because the header declares it extern; inside one it
// would be a separate object that other files could not link to.
const Shape kProject = record<Project>("Project", &kProjectFields, Keeps::Project);
namespace {
// Projects live in a RecordList, not a vector, so the container is given explicitly; with the
// default, the casts in the list functions would treat the member as the wrong type.
const Shape kProjectList = list_of<Project, RecordList<Project>>(&kProject);

const std::vector<Field> kCategoryFields{field<&ProjectCategory::id>("id", &kString, true),
                                         field<&ProjectCategory::name>("name", &kString, true)};
const Shape kCategory =
    record<ProjectCategory>("ProjectCategory", &kCategoryFields, Keeps::Category);
const Shape kCategoryList = list_of<ProjectCategory>(&kCategory);

// The args field shows the nesting: a list of editors, each a record, one of whose members is
// again a list, of plain strings.
const std::vector<Field> kEditorFields{field<&EditorPreset::id>("id", &kString, true),
                                       field<&EditorPreset::name>("name", &kString, true),
                                       field<&EditorPreset::command>("command", &kString, true),
                                       field<&EditorPreset::args>("args", &kStringList, false)};
const Shape kEditor = record<EditorPreset>("EditorPreset", &kEditorFields, Keeps::Editor);
const Shape kEditorList = list_of<EditorPreset>(&kEditor);

// Id and name are required while kind and command are not, so a preset without a command still
// fits the layout.
const std::vector<Field> kTerminalPresetFields{
    field<&TerminalPreset::id>("id", &kString, true),
    field<&TerminalPreset::name>("name", &kString, true),
    field<&TerminalPreset::kind>("kind", &kString, false),
    field<&TerminalPreset::command>("command", &kString, false)};
const Shape kTerminalPreset =
    record<TerminalPreset>("TerminalPreset", &kTerminalPresetFields, Keeps::Terminal);
const Shape kTerminalPresetList = list_of<TerminalPreset>(&kTerminalPreset);

// A terminal object that is present starts from an empty kind; only a
// missing "terminal" key means the system terminal.
const std::vector<Field> kTerminalConfigFields{
    field<&TerminalConfig::kind>("kind", &kString, false),
    field<&TerminalConfig::command>("command", &kString, false)};
}  // namespace
const Shape kTerminalConfig =
    record<TerminalConfig>("TerminalConfig", &kTerminalConfigFields, Keeps::TerminalSettings);

namespace {
const std::vector<Field> kAppearanceFields{
    field<&AppearanceConfig::theme_color>("themeColor", &kString, false),
    field<&AppearanceConfig::interface_font>("interfaceFont", &kString, false),
    field<&AppearanceConfig::color_mode>("colorMode", &kString, false),
    field<&AppearanceConfig::language>("language", &kString, false)};
const Shape kAppearance =
    record<AppearanceConfig>("AppearanceConfig", &kAppearanceFields, Keeps::Appearance);

// No field is required at this level, so an empty object fits the layout. The "terminals" key
// holds the list of presets, whereas "terminal" is one record with a shape of its own.
const std::vector<Field> kAppConfigFields{
    field<&AppConfig::projects>("projects", &kProjectList, false),
    field<&AppConfig::categories>("categories", &kCategoryList, false),
    field<&AppConfig::editors>("editors", &kEditorList, false),
    field<&AppConfig::default_editor_id>("defaultEditorId", &kOptionalString, false),
    field<&AppConfig::terminals>("terminals", &kTerminalPresetList, false),
    field<&AppConfig::default_terminal_id>("defaultTerminalId", &kOptionalString, false),
    field<&AppConfig::terminal>("terminal", &kTerminalConfig, false),
    field<&AppConfig::appearance>("appearance", &kAppearance, false),
    field<&AppConfig::project_templates_folder>("projectTemplatesFolder", &kSetString, false),
    field<&AppConfig::agent_runs_allowed>("agentRunsAllowed", &kFlag, false),
};
}  // namespace
const Shape kAppConfig = record<AppConfig>("AppConfig", &kAppConfigFields, Keeps::Root);

}  // namespace orvik::layout
