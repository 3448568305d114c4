// The strict configuration reader.
//
// nlohmann's SAX parser tokenises the text; the handler below checks every
// event against the record layout as it streams by, so the first problem in
// document order is the one reported, together with the place where it was
// found. Positions come from an input adapter that counts the bytes the
// lexer has consumed when each event fires.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config.hpp"
#include "json_text.hpp"

namespace orvik {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------- layout

// The record layout, with enough about each field to store a value straight
// into the typed record as it streams by.

enum class Kind { String, OptionalString, List, Record };

// Which record's unknown members a record shape keeps, and where.
enum class Keeps { Nothing, Root, Project, Preset, Category, Editor, Terminal };

struct Field;

struct Shape {
    Kind kind;
    const char* record_name = nullptr;           // for records, as in "struct Project"
    const Shape* element = nullptr;              // for lists
    const std::vector<Field>* fields = nullptr;  // for records
    // Puts a present value back to its starting point (an empty list, a
    // record whose missing keys hold their defaults).
    void (*reset)(void* target) = nullptr;
    // Lists: adds an element and returns where it lives.
    void* (*append)(void* list) = nullptr;
    Keeps keeps = Keeps::Nothing;
};

struct Field {
    const char* key;
    const Shape* shape;
    bool required;
    void* (*locate)(void* record);
};

template <typename T>
struct MemberOf;
template <typename Owner, typename Value>
struct MemberOf<Value Owner::*> {
    using owner = Owner;
};

template <auto member>
void* locate(void* record) {
    using Owner = typename MemberOf<decltype(member)>::owner;
    return &(static_cast<Owner*>(record)->*member);
}

template <typename T>
void reset_to_default(void* target) {
    *static_cast<T*>(target) = T{};
}

template <typename T>
void* append_default(void* list) {
    auto& elements = *static_cast<std::vector<T>*>(list);
    elements.emplace_back();
    return &elements.back();
}

template <typename T>
Shape list_of(const Shape* element) {
    return Shape{Kind::List,       nullptr, element, nullptr, reset_to_default<std::vector<T>>,
                 append_default<T>};
}

template <typename T>
Shape record(const char* name, const std::vector<Field>* fields, Keeps keeps = Keeps::Nothing) {
    return Shape{Kind::Record, name, nullptr, fields, reset_to_default<T>, nullptr, keeps};
}

const Shape kString{Kind::String};
const Shape kOptionalString{Kind::OptionalString};
const Shape kStringList = list_of<std::string>(&kString);

const std::vector<Field> kLaunchPresetFields{
    {"id", &kString, true, locate<&LaunchPreset::id>},
    {"name", &kString, true, locate<&LaunchPreset::name>},
    {"command", &kString, true, locate<&LaunchPreset::command>}};
const Shape kLaunchPreset = record<LaunchPreset>("LaunchPreset", &kLaunchPresetFields, Keeps::Preset);
const Shape kLaunchPresetList = list_of<LaunchPreset>(&kLaunchPreset);

const std::vector<Field> kProjectFields{
    {"id", &kString, true, locate<&Project::id>},
    {"title", &kString, true, locate<&Project::title>},
    {"description", &kString, false, locate<&Project::description>},
    {"path", &kString, true, locate<&Project::path>},
    {"url", &kString, false, locate<&Project::url>},
    {"icon", &kOptionalString, false, locate<&Project::icon>},
    {"iconColor", &kOptionalString, false, locate<&Project::icon_color>},
    {"editorId", &kOptionalString, false, locate<&Project::editor_id>},
    {"categoryId", &kOptionalString, false, locate<&Project::category_id>},
    {"presets", &kLaunchPresetList, false, locate<&Project::presets>},
    {"defaultPresetId", &kOptionalString, false, locate<&Project::default_preset_id>},
};
const Shape kProject = record<Project>("Project", &kProjectFields, Keeps::Project);
const Shape kProjectList = list_of<Project>(&kProject);

const std::vector<Field> kCategoryFields{{"id", &kString, true, locate<&ProjectCategory::id>},
                                         {"name", &kString, true, locate<&ProjectCategory::name>}};
const Shape kCategory = record<ProjectCategory>("ProjectCategory", &kCategoryFields, Keeps::Category);
const Shape kCategoryList = list_of<ProjectCategory>(&kCategory);

const std::vector<Field> kEditorFields{{"id", &kString, true, locate<&EditorPreset::id>},
                                       {"name", &kString, true, locate<&EditorPreset::name>},
                                       {"command", &kString, true, locate<&EditorPreset::command>},
                                       {"args", &kStringList, false, locate<&EditorPreset::args>}};
const Shape kEditor = record<EditorPreset>("EditorPreset", &kEditorFields, Keeps::Editor);
const Shape kEditorList = list_of<EditorPreset>(&kEditor);

const std::vector<Field> kTerminalPresetFields{
    {"id", &kString, true, locate<&TerminalPreset::id>},
    {"name", &kString, true, locate<&TerminalPreset::name>},
    {"kind", &kString, false, locate<&TerminalPreset::kind>},
    {"command", &kString, false, locate<&TerminalPreset::command>}};
const Shape kTerminalPreset = record<TerminalPreset>("TerminalPreset", &kTerminalPresetFields, Keeps::Terminal);
const Shape kTerminalPresetList = list_of<TerminalPreset>(&kTerminalPreset);

// A terminal object that is present starts from an empty kind; only a
// missing "terminal" key means the system terminal.
const std::vector<Field> kTerminalConfigFields{
    {"kind", &kString, false, locate<&TerminalConfig::kind>},
    {"command", &kString, false, locate<&TerminalConfig::command>}};
const Shape kTerminalConfig = record<TerminalConfig>("TerminalConfig", &kTerminalConfigFields);

const std::vector<Field> kAppearanceFields{
    {"themeColor", &kString, false, locate<&AppearanceConfig::theme_color>},
    {"interfaceFont", &kString, false, locate<&AppearanceConfig::interface_font>},
    {"colorMode", &kString, false, locate<&AppearanceConfig::color_mode>},
    {"language", &kString, false, locate<&AppearanceConfig::language>}};
const Shape kAppearance = record<AppearanceConfig>("AppearanceConfig", &kAppearanceFields);

const std::vector<Field> kAppConfigFields{
    {"projects", &kProjectList, false, locate<&AppConfig::projects>},
    {"categories", &kCategoryList, false, locate<&AppConfig::categories>},
    {"editors", &kEditorList, false, locate<&AppConfig::editors>},
    {"defaultEditorId", &kOptionalString, false, locate<&AppConfig::default_editor_id>},
    {"terminals", &kTerminalPresetList, false, locate<&AppConfig::terminals>},
    {"defaultTerminalId", &kOptionalString, false, locate<&AppConfig::default_terminal_id>},
    {"terminal", &kTerminalConfig, false, locate<&AppConfig::terminal>},
    {"appearance", &kAppearance, false, locate<&AppConfig::appearance>},
};
const Shape kAppConfig = record<AppConfig>("AppConfig", &kAppConfigFields, Keeps::Root);

// What a document that lacks a key reads as.
AppConfig missing_key_defaults() {
    AppConfig config;
    config.categories = default_categories();
    config.terminals = default_terminals();
    config.terminal = default_terminal_config();
    config.appearance = default_appearance();
    return config;
}

std::string expectation(const Shape& shape) {
    switch (shape.kind) {
        case Kind::String:
        case Kind::OptionalString:
            return "a string";
        case Kind::List:
            return "a sequence";
        case Kind::Record:
            return std::string("struct ") + shape.record_name;
    }
    return "a value";
}

// ---------------------------------------------------------------- positions

// Iterator over the text that records how far the lexer has read.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_ = nullptr;
    std::size_t* consumed_ = nullptr;
};

// Line and column after the first `index` bytes: lines count from 1, the
// column is the number of bytes read on the current line (0 before any).
std::string position_suffix(std::string_view text, std::size_t index) {
    if (index > text.size()) index = text.size();
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---------------------------------------------------------------- syntax

// Whether the text read so far ends with an opening bracket, so that the
// container was cut off before its first member.
bool ends_with_open(std::string_view text, std::size_t consumed, char bracket) {
    std::size_t i = consumed;
    while (i > 0) {
        const char c = text[i - 1];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            --i;
            continue;
        }
        return c == bracket;
    }
    return false;
}

// Names a syntax problem the way users of our files see it everywhere
// ("EOF while parsing a value", "expected `,` or `}`", ...), from what
// nlohmann's parser reported and how far it had read.
std::string syntax_error_description(std::string_view text, std::size_t consumed,
                                     const std::string& last_token, const std::string& what) {
    auto has = [&](const char* part) { return what.find(part) != std::string::npos; };
    const bool at_end = consumed >= text.size();
    if (at_end && has("unexpected end of input")) {
        if (ends_with_open(text, consumed, '{') || has("expected '}'") || has("expected ':'")) {
            return "EOF while parsing an object";
        }
        if (ends_with_open(text, consumed, '[') || has("expected ']'")) {
            return "EOF while parsing a list";
        }
        return "EOF while parsing a value";
    }
    if (at_end && has("missing closing quote")) return "EOF while parsing a string";
    if (has("expected end of input")) return "trailing characters";
    if (has("invalid literal")) {
        return (!last_token.empty() &&
                (last_token[0] == 't' || last_token[0] == 'f' || last_token[0] == 'n'))
                   ? "expected ident"
                   : "expected value";
    }
    if (has("invalid number")) return "invalid number";
    if (has("control character")) {
        return "control character (\\u0000-\\u001F) found while parsing a string";
    }
    if (has("surrogate")) return "lone leading surrogate in hex escape";
    if (has("ill-formed UTF-8")) return "invalid unicode code point";
    if (has("invalid string")) return "invalid escape";
    if (has("expected ':'")) return "expected `:`";
    if (has("expected '}'")) return "expected `,` or `}`";
    if (has("expected ']'")) return "expected `,` or `]`";
    if (has("expected string literal")) {
        return last_token == "}" ? "trailing comma" : "key must be a string";
    }
    if (last_token == "]") return "trailing comma";
    return "expected value";
}

// ---------------------------------------------------------------- checking

// Builds a value under an unknown key from the parser's events.
using Capture = nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;

// Unknown values nested deeper than this are refused rather than kept: they
// are written back by recursion.
constexpr int kMaxUnknownDepth = 127;

class CheckingHandler {
public:
    // Values are stored into `root_target` (laid out as `root`). With `text`
    // set, failures are placed by the counted bytes. With `unknown` set, the
    // members the layout does not know are kept there.
    CheckingHandler(const Shape& root, void* root_target, std::string_view text,
                    const std::size_t* consumed, UnknownMemberTable* unknown = nullptr)
        : root_(root),
          root_target_(root_target),
          text_(text),
          consumed_(consumed),
          unknown_(unknown) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // --- SAX interface
    bool null() {
        if (skipping()) return skipped_scalar([](Capture& c) { return c.null(); });
        return scalar(json(nullptr));
    }
    bool boolean(bool value) {
        if (skipping()) return skipped_scalar([&](Capture& c) { return c.boolean(value); });
        return scalar(json(value));
    }
    bool number_integer(std::int64_t value) {
        if (skipping()) return skipped_scalar([&](Capture& c) { return c.number_integer(value); });
        return scalar(json(value), true);
    }
    bool number_unsigned(std::uint64_t value) {
        if (skipping()) return skipped_scalar([&](Capture& c) { return c.number_unsigned(value); });
        return scalar(json(value), true);
    }
    bool number_float(double value, const std::string& raw) {
        if (skipping()) {
            return skipped_scalar([&](Capture& c) { return c.number_float(value, raw); });
        }
        return scalar(json(value), true);
    }
    bool binary(json::binary_t&) {
        if (skipping()) return skipped_scalar([](Capture& c) { return c.null(); });
        return scalar(json(nullptr));
    }

    bool string(std::string& value) {
        if (skipping()) return skipped_scalar([&](Capture& c) { return c.string(value); });
        const Slot slot = next_slot();
        switch (slot.shape->kind) {
            case Kind::String:
                *static_cast<std::string*>(slot.target) = std::move(value);
                return stored();
            case Kind::OptionalString:
                *static_cast<std::optional<std::string>*>(slot.target) = std::move(value);
                return stored();
            default:
                return wrong_type(json(std::move(value)), *slot.shape, here() + 1);
        }
    }

    bool start_object(std::size_t size) {
        if (skipping()) {
            capture([&](Capture& c) { return c.start_object(size); });
            return enter_skip();
        }
        const Slot slot = next_slot();
        if (slot.shape->kind != Kind::Record) {
            // The opening brace itself is where the wrong type shows.
            return fail_at("invalid type: map, expected " + expectation(*slot.shape), here());
        }
        if (!frames_.empty()) slot.shape->reset(slot.target);
        frames_.push_back(Frame{slot.shape, slot.target, 0, nullptr});
        return true;
    }

    bool key(std::string& name) {
        if (skip_depth_ > 0) {
            if (capture_) capture_->key(name);
            return true;
        }
        Frame& frame = frames_.back();
        frame.pending = nullptr;
        const auto& fields = *frame.shape->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (name == fields[i].key) {
                const std::uint32_t bit = 1u << i;
                if (frame.seen & bit) {
                    return fail_at(std::string("duplicate field `") + fields[i].key + "`",
                                   here() + 1);
                }
                frame.seen |= bit;
                frame.pending = &fields[i];
                return true;
            }
        }
        // An unknown key: its value is skipped, and kept where the record keeps such.
        if (unknown_ && frame.shape->keeps != Keeps::Nothing) {
            capture_key_ = name;
            capture_next_ = true;
        }
        return true;
    }

    bool end_object() {
        if (skip_depth_ > 0) {
            if (capture_) capture_->end_object();
            return leave_skip();
        }
        Frame& frame = frames_.back();
        const auto& fields = *frame.shape->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !(frame.seen & (1u << i))) {
                return fail_at(std::string("missing field `") + fields[i].key + "`", here() + 1);
            }
        }
        keep_unknown(frame);
        frames_.pop_back();
        return stored();
    }

    bool start_array(std::size_t size) {
        if (skipping()) {
            capture([&](Capture& c) { return c.start_array(size); });
            return enter_skip();
        }
        const Slot slot = next_slot();
        if (slot.shape->kind != Kind::List) {
            return fail_at("invalid type: sequence, expected " + expectation(*slot.shape), here());
        }
        slot.shape->reset(slot.target);
        frames_.push_back(Frame{slot.shape, slot.target, 0, nullptr});
        return true;
    }

    bool end_array() {
        if (skip_depth_ > 0) {
            if (capture_) capture_->end_array();
            return leave_skip();
        }
        frames_.pop_back();
        return stored();
    }

    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& problem) {
        if (failed()) return false;
        const std::size_t consumed = consumed_ ? *consumed_ : 0;
        return fail_at(syntax_error_description(text_, consumed, last_token, problem.what()),
                       consumed);
    }

    // Whether the next value matters to the layout (a value under an unknown
    // key does not, and a parsed argument need not be walked there).
    bool wants_next_value() const { return !skipping(); }

private:
    struct Frame {
        const Shape* shape;
        void* target;
        std::uint32_t seen;    // records: the fields met so far, by position
        const Field* pending;  // records: the known field whose value comes next
        UnknownMembers unknown = {};
        // Projects: the unknown members of their presets by preset id, until
        // the project's own id is known (its key may come after "presets").
        std::vector<std::pair<std::string, UnknownMembers>> preset_unknown = {};
    };

    struct Slot {
        const Shape* shape;
        void* target;
    };

    // Whether the value about to arrive sits under an unknown key.
    bool skipping() const {
        if (skip_depth_ > 0) return true;
        if (frames_.empty()) return false;
        const Frame& top = frames_.back();
        return top.shape->kind == Kind::Record && top.pending == nullptr;
    }

    // Where the value about to arrive belongs.
    Slot next_slot() {
        if (frames_.empty()) return {&root_, root_target_};
        Frame& top = frames_.back();
        if (top.shape->kind == Kind::List) {
            return {top.shape->element, top.shape->append(top.target)};
        }
        return {top.pending->shape, top.pending->locate(top.target)};
    }

    // A value has been taken in full: its record waits for the next key.
    bool stored() {
        if (!frames_.empty() && frames_.back().shape->kind == Kind::Record) {
            frames_.back().pending = nullptr;
        }
        return true;
    }

    bool enter_skip() {
        ++skip_depth_;
        if (capture_ && skip_depth_ > kMaxUnknownDepth) {
            return fail_at("recursion limit exceeded", here());
        }
        return true;
    }
    bool leave_skip() {
        --skip_depth_;
        if (skip_depth_ == 0 && !frames_.empty()) {
            finish_capture();
            frames_.back().pending = nullptr;
        }
        return true;
    }
    template <typename Event>
    bool skipped_scalar(Event&& event) {
        capture(event);
        if (skip_depth_ == 0) {
            finish_capture();
            frames_.back().pending = nullptr;
        }
        return true;
    }

    // Hands one event of a skipped value to the capture, which starts with
    // the value's first event when its key is to be kept.
    template <typename Event>
    void capture(Event&& event) {
        if (capture_next_ && skip_depth_ == 0) {
            capture_next_ = false;
            captured_ = nlohmann::ordered_json();
            capture_ = std::make_unique<Capture>(captured_, false);
        }
        if (capture_) event(*capture_);
    }

    void finish_capture() {
        if (!capture_) return;
        capture_.reset();
        frames_.back().unknown.emplace_back(std::move(capture_key_), std::move(captured_));
    }

    // Files a finished record's unknown members under its id.
    void keep_unknown(Frame& frame) {
        if (!unknown_) return;
        switch (frame.shape->keeps) {
            case Keeps::Nothing:
                return;
            case Keeps::Root:
                unknown_->root = std::move(frame.unknown);
                return;
            case Keeps::Project: {
                const auto& id = static_cast<const Project*>(frame.target)->id;
                if (!frame.unknown.empty()) unknown_->projects.emplace(id, std::move(frame.unknown));
                for (auto& [preset, members] : frame.preset_unknown) {
                    unknown_->presets.emplace(std::make_pair(id, preset), std::move(members));
                }
                return;
            }
            case Keeps::Preset:
                // Frames: ..., the project, its "presets" list, this preset.
                if (!frame.unknown.empty() && frames_.size() >= 3) {
                    frames_[frames_.size() - 3].preset_unknown.emplace_back(
                        static_cast<const LaunchPreset*>(frame.target)->id,
                        std::move(frame.unknown));
                }
                return;
            case Keeps::Category:
                keep_by_id(unknown_->categories, static_cast<const ProjectCategory*>(frame.target)->id,
                           frame.unknown);
                return;
            case Keeps::Editor:
                keep_by_id(unknown_->editors, static_cast<const EditorPreset*>(frame.target)->id,
                           frame.unknown);
                return;
            case Keeps::Terminal:
                keep_by_id(unknown_->terminals, static_cast<const TerminalPreset*>(frame.target)->id,
                           frame.unknown);
                return;
        }
    }

    static void keep_by_id(std::map<std::string, UnknownMembers, std::less<>>& table,
                           const std::string& id, UnknownMembers& members) {
        if (!members.empty()) table.emplace(id, std::move(members));
    }

    bool scalar(const json& value, bool is_number = false) {
        const Slot slot = next_slot();
        if (value.is_null() && slot.shape->kind == Kind::OptionalString) {
            static_cast<std::optional<std::string>*>(slot.target)->reset();
            return stored();
        }
        // Numbers are only known to have ended once the lexer has read the
        // character after them, so the count already stands one past.
        return wrong_type(value, *slot.shape, is_number ? here() : here() + 1);
    }

    bool wrong_type(const json& value, const Shape& shape, std::size_t at) {
        return fail_at(
            "invalid type: " + describe_unexpected(value) + ", expected " + expectation(shape), at);
    }

    std::size_t here() const { return consumed_ ? *consumed_ : 0; }

    bool fail_at(const std::string& description, std::size_t index) {
        error_ = consumed_ ? description + position_suffix(text_, index) : description;
        return false;
    }

    const Shape& root_;
    void* root_target_;
    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<Frame> frames_;
    int skip_depth_ = 0;
    std::string error_;
    UnknownMemberTable* unknown_;
    // The unknown member being kept: its key, and its value as it is built.
    bool capture_next_ = false;
    std::string capture_key_;
    nlohmann::ordered_json captured_;
    std::unique_ptr<Capture> capture_;
};

// Feeds an already parsed value to the handler in the order of its members.
bool walk(const json& value, CheckingHandler& handler) {
    switch (value.type()) {
        case json::value_t::null:
            return handler.null();
        case json::value_t::boolean:
            return handler.boolean(value.get<bool>());
        case json::value_t::number_integer:
            return handler.number_integer(value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return handler.number_unsigned(value.get<std::uint64_t>());
        case json::value_t::number_float:
            return handler.number_float(value.get<double>(), "");
        case json::value_t::string: {
            std::string copy = value.get<std::string>();
            return handler.string(copy);
        }
        case json::value_t::object: {
            if (!handler.start_object(value.size())) return false;
            for (const auto& [name, member] : value.items()) {
                std::string key = name;
                if (!handler.key(key)) return false;
                if (!handler.wants_next_value()) {
                    // Nothing under an unknown key is looked at; report it as a
                    // plain value so the handler moves on.
                    if (!handler.null()) return false;
                    continue;
                }
                if (!walk(member, handler)) return false;
            }
            return handler.end_object();
        }
        case json::value_t::array: {
            if (!handler.start_array(value.size())) return false;
            for (const auto& element : value) {
                if (!walk(element, handler)) return false;
            }
            return handler.end_array();
        }
        default:
            return handler.null();
    }
}

// Reads text into `target`, laid out as `shape`.
Status read_text_into(std::string_view text, const Shape& shape, void* target,
                      UnknownMemberTable* unknown = nullptr) {
    std::size_t consumed = 0;
    CheckingHandler handler(shape, target, text, &consumed, unknown);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), &consumed);
    const bool parsed = json::sax_parse(first, last, &handler);
    if (!parsed || handler.failed()) {
        return fail(handler.failed()
                        ? handler.error()
                        : "EOF while parsing a value" + position_suffix(text, text.size()));
    }
    return ok_status();
}

// Reads an already parsed value into `target`.
Status read_value_into(const json& value, const Shape& shape, void* target) {
    CheckingHandler handler(shape, target, {}, nullptr);
    if (!walk(value, handler) || handler.failed()) return fail(handler.error());
    return ok_status();
}

// Builds a value from any JSON text, refusing runaway nesting.
class DepthLimitedBuilder {
public:
    static constexpr int kMaxDepth = 127;

    DepthLimitedBuilder(json& result, std::string_view text, const std::size_t* consumed)
        : dom_(result, false), text_(text), consumed_(consumed) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(std::int64_t value) { return dom_.number_integer(value); }
    bool number_unsigned(std::uint64_t value) { return dom_.number_unsigned(value); }
    bool number_float(double value, const std::string& raw) {
        return dom_.number_float(value, raw);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) { return deeper() && dom_.start_object(size); }
    bool key(std::string& name) { return dom_.key(name); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return deeper() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& problem) {
        error_ = syntax_error_description(text_, *consumed_, last_token, problem.what()) +
                 position_suffix(text_, *consumed_);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool deeper() {
        if (++depth_ > kMaxDepth) {
            error_ = "recursion limit exceeded" + position_suffix(text_, *consumed_);
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string_view text_;
    const std::size_t* consumed_;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

Result<json> parse_json_text(std::string_view text) {
    json result;
    std::size_t consumed = 0;
    DepthLimitedBuilder builder(result, text, &consumed);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), &consumed);
    if (!json::sax_parse(first, last, &builder) || !builder.error().empty()) {
        return fail(builder.error().empty()
                        ? "EOF while parsing a value" + position_suffix(text, text.size())
                        : builder.error());
    }
    return result;
}

Result<AppConfig> read_app_config(std::string_view text) {
    AppConfig config = missing_key_defaults();
    if (auto read = read_text_into(text, kAppConfig, &config, &config.unknown); !read) {
        return fail(read.error());
    }
    return config;
}

Result<AppConfig> read_app_config_value(const json& value) {
    AppConfig config = missing_key_defaults();
    if (auto read = read_value_into(value, kAppConfig, &config); !read) return fail(read.error());
    return config;
}

Result<TerminalConfig> read_terminal_config_value(const json& value) {
    TerminalConfig terminal;
    if (auto read = read_value_into(value, kTerminalConfig, &terminal); !read) {
        return fail(read.error());
    }
    return terminal;
}

}  // namespace orvik
