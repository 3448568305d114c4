// The strict configuration reader.
//
// nlohmann's SAX parser tokenises the text; the handler below checks every
// event against the record layout as it streams by, so the first problem in
// document order is the one reported, together with the place where it was
// found. Positions come from an input adapter that counts the bytes the
// lexer has consumed when each event fires.

#include <cstdint>
#include <string>
#include <vector>

#include "config.hpp"
#include "json_text.hpp"

namespace orvik {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------- layout

enum class Kind { String, OptionalString, List, Record };

struct Field;

struct Shape {
    Kind kind;
    const char* record_name = nullptr;           // for records, as in "struct Project"
    const Shape* element = nullptr;              // for lists
    const std::vector<Field>* fields = nullptr;  // for records
};

struct Field {
    const char* key;
    const Shape* shape;
    bool required;
};

const Shape kString{Kind::String};
const Shape kOptionalString{Kind::OptionalString};
const Shape kStringList{Kind::List, nullptr, &kString};

const std::vector<Field> kLaunchPresetFields{
    {"id", &kString, true}, {"name", &kString, true}, {"command", &kString, true}};
const Shape kLaunchPreset{Kind::Record, "LaunchPreset", nullptr, &kLaunchPresetFields};
const Shape kLaunchPresetList{Kind::List, nullptr, &kLaunchPreset};

const std::vector<Field> kProjectFields{
    {"id", &kString, true},
    {"title", &kString, true},
    {"description", &kString, false},
    {"path", &kString, true},
    {"url", &kString, false},
    {"icon", &kOptionalString, false},
    {"iconColor", &kOptionalString, false},
    {"editorId", &kOptionalString, false},
    {"categoryId", &kOptionalString, false},
    {"presets", &kLaunchPresetList, false},
    {"defaultPresetId", &kOptionalString, false},
};
const Shape kProject{Kind::Record, "Project", nullptr, &kProjectFields};
const Shape kProjectList{Kind::List, nullptr, &kProject};

const std::vector<Field> kCategoryFields{{"id", &kString, true}, {"name", &kString, true}};
const Shape kCategory{Kind::Record, "ProjectCategory", nullptr, &kCategoryFields};
const Shape kCategoryList{Kind::List, nullptr, &kCategory};

const std::vector<Field> kEditorFields{{"id", &kString, true},
                                       {"name", &kString, true},
                                       {"command", &kString, true},
                                       {"args", &kStringList, false}};
const Shape kEditor{Kind::Record, "EditorPreset", nullptr, &kEditorFields};
const Shape kEditorList{Kind::List, nullptr, &kEditor};

const std::vector<Field> kTerminalPresetFields{{"id", &kString, true},
                                               {"name", &kString, true},
                                               {"kind", &kString, false},
                                               {"command", &kString, false}};
const Shape kTerminalPreset{Kind::Record, "TerminalPreset", nullptr, &kTerminalPresetFields};
const Shape kTerminalPresetList{Kind::List, nullptr, &kTerminalPreset};

const std::vector<Field> kTerminalConfigFields{{"kind", &kString, false},
                                               {"command", &kString, false}};
const Shape kTerminalConfig{Kind::Record, "TerminalConfig", nullptr, &kTerminalConfigFields};

const std::vector<Field> kAppearanceFields{{"themeColor", &kString, false},
                                           {"interfaceFont", &kString, false},
                                           {"colorMode", &kString, false},
                                           {"language", &kString, false}};
const Shape kAppearance{Kind::Record, "AppearanceConfig", nullptr, &kAppearanceFields};

const std::vector<Field> kAppConfigFields{
    {"projects", &kProjectList, false},         {"categories", &kCategoryList, false},
    {"editors", &kEditorList, false},           {"defaultEditorId", &kOptionalString, false},
    {"terminals", &kTerminalPresetList, false}, {"defaultTerminalId", &kOptionalString, false},
    {"terminal", &kTerminalConfig, false},      {"appearance", &kAppearance, false},
};
const Shape kAppConfig{Kind::Record, "AppConfig", nullptr, &kAppConfigFields};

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

class CheckingHandler {
public:
    // With `text` set, failures are placed by the counted bytes.
    CheckingHandler(const Shape& root, std::string_view text, const std::size_t* consumed)
        : root_(root), text_(text), consumed_(consumed) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    json take_result() { return std::move(result_); }

    // --- SAX interface
    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(std::int64_t value) { return scalar(json(value), true); }
    bool number_unsigned(std::uint64_t value) { return scalar(json(value), true); }
    bool number_float(double value, const std::string&) { return scalar(json(value), true); }
    bool string(std::string& value) { return scalar(json(std::move(value))); }
    bool binary(json::binary_t&) { return scalar(json(nullptr)); }

    bool start_object(std::size_t) {
        if (skipping()) return enter_skip();
        const Shape* shape = expected();
        if (!shape || shape->kind != Kind::Record) {
            // The opening brace itself is where the wrong type shows.
            return fail_at("invalid type: map, expected " + expectation(*shape), here());
        }
        frames_.push_back(Frame{shape, json::object(), std::vector<bool>(shape->fields->size()),
                                nullptr, pending_key_});
        return true;
    }

    bool key(std::string& name) {
        if (skip_depth_ > 0) return true;
        Frame& frame = frames_.back();
        frame.pending = nullptr;
        const auto& fields = *frame.shape->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (name == fields[i].key) {
                if (frame.seen[i]) {
                    return fail_at(std::string("duplicate field `") + fields[i].key + "`",
                                   here() + 1);
                }
                frame.seen[i] = true;
                frame.pending = &fields[i];
                return true;
            }
        }
        return true;  // unknown key: its value is skipped
    }

    bool end_object() {
        if (skip_depth_ > 0) return leave_skip();
        Frame frame = std::move(frames_.back());
        const auto& fields = *frame.shape->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !frame.seen[i]) {
                return fail_at(std::string("missing field `") + fields[i].key + "`", here() + 1);
            }
        }
        frames_.pop_back();
        return deliver(std::move(frame.value), frame.parent_key);
    }

    bool start_array(std::size_t) {
        if (skipping()) return enter_skip();
        const Shape* shape = expected();
        if (!shape || shape->kind != Kind::List) {
            return fail_at("invalid type: sequence, expected " + expectation(*shape), here());
        }
        frames_.push_back(Frame{shape, json::array(), {}, nullptr, pending_key_});
        return true;
    }

    bool end_array() {
        if (skip_depth_ > 0) return leave_skip();
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return deliver(std::move(frame.value), frame.parent_key);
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
        json value;
        std::vector<bool> seen;
        const Field* pending;    // the known field whose value comes next
        const char* parent_key;  // the key this container belongs to in its parent
    };

    // Whether the value about to arrive sits under an unknown key.
    bool skipping() const {
        if (skip_depth_ > 0) return true;
        if (frames_.empty()) return false;
        const Frame& top = frames_.back();
        return top.shape->kind == Kind::Record && top.pending == nullptr;
    }

    const Shape* expected() {
        pending_key_ = nullptr;
        if (frames_.empty()) return &root_;
        Frame& top = frames_.back();
        if (top.shape->kind == Kind::List) return top.shape->element;
        pending_key_ = top.pending->key;
        return top.pending->shape;
    }

    bool enter_skip() {
        ++skip_depth_;
        return true;
    }
    bool leave_skip() {
        --skip_depth_;
        if (skip_depth_ == 0 && !frames_.empty()) frames_.back().pending = nullptr;
        return true;
    }

    bool scalar(json value, bool is_number = false) {
        if (skipping()) {
            if (skip_depth_ == 0) frames_.back().pending = nullptr;
            return true;
        }
        const Shape* shape = expected();
        const bool fits = (value.is_string() &&
                           (shape->kind == Kind::String || shape->kind == Kind::OptionalString)) ||
                          (value.is_null() && shape->kind == Kind::OptionalString);
        if (!fits) {
            // Numbers are only known to have ended once the lexer has read the
            // character after them, so the count already stands one past.
            const std::size_t at = is_number ? here() : here() + 1;
            return fail_at(
                "invalid type: " + describe_unexpected(value) + ", expected " + expectation(*shape),
                at);
        }
        return deliver(std::move(value), pending_key_);
    }

    bool deliver(json value, const char* key) {
        if (frames_.empty()) {
            result_ = std::move(value);
            return true;
        }
        Frame& top = frames_.back();
        if (top.shape->kind == Kind::List) {
            top.value.push_back(std::move(value));
        } else {
            top.value[key] = std::move(value);
            top.pending = nullptr;
        }
        return true;
    }

    std::size_t here() const { return consumed_ ? *consumed_ : 0; }

    bool fail_at(const std::string& description, std::size_t index) {
        error_ = consumed_ ? description + position_suffix(text_, index) : description;
        return false;
    }

    const Shape& root_;
    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<Frame> frames_;
    int skip_depth_ = 0;
    const char* pending_key_ = nullptr;
    json result_;
    std::string error_;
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

// ---------------------------------------------------------------- building

// The checked value holds only known keys with the right types; missing
// keys take their defaults here.
std::string text_or(const json& object, const char* key, const std::string& fallback = {}) {
    auto it = object.find(key);
    return it == object.end() ? fallback : it->get<std::string>();
}

std::optional<std::string> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

LaunchPreset build_launch_preset(const json& v) {
    return LaunchPreset{text_or(v, "id"), text_or(v, "name"), text_or(v, "command")};
}

Project build_project(const json& v) {
    Project p;
    p.id = text_or(v, "id");
    p.title = text_or(v, "title");
    p.description = text_or(v, "description");
    p.path = text_or(v, "path");
    p.url = text_or(v, "url");
    p.icon = optional_text(v, "icon");
    p.icon_color = optional_text(v, "iconColor");
    p.editor_id = optional_text(v, "editorId");
    p.category_id = optional_text(v, "categoryId");
    if (auto it = v.find("presets"); it != v.end()) {
        for (const auto& preset : *it) p.presets.push_back(build_launch_preset(preset));
    }
    p.default_preset_id = optional_text(v, "defaultPresetId");
    return p;
}

TerminalConfig build_terminal_config(const json& v) {
    return TerminalConfig{text_or(v, "kind"), text_or(v, "command")};
}

AppConfig build_app_config(const json& v) {
    AppConfig config;
    if (auto it = v.find("projects"); it != v.end()) {
        for (const auto& project : *it) config.projects.push_back(build_project(project));
    }
    if (auto it = v.find("categories"); it != v.end()) {
        for (const auto& c : *it)
            config.categories.push_back({text_or(c, "id"), text_or(c, "name")});
    } else {
        config.categories = default_categories();
    }
    if (auto it = v.find("editors"); it != v.end()) {
        for (const auto& e : *it) {
            EditorPreset editor{text_or(e, "id"), text_or(e, "name"), text_or(e, "command"), {}};
            if (auto args = e.find("args"); args != e.end()) {
                for (const auto& arg : *args) editor.args.push_back(arg.get<std::string>());
            }
            config.editors.push_back(std::move(editor));
        }
    }
    config.default_editor_id = optional_text(v, "defaultEditorId");
    if (auto it = v.find("terminals"); it != v.end()) {
        for (const auto& t : *it) {
            config.terminals.push_back(
                {text_or(t, "id"), text_or(t, "name"), text_or(t, "kind"), text_or(t, "command")});
        }
    } else {
        config.terminals = default_terminals();
    }
    config.default_terminal_id = optional_text(v, "defaultTerminalId");
    if (auto it = v.find("terminal"); it != v.end()) {
        config.terminal = build_terminal_config(*it);
    } else {
        config.terminal = default_terminal_config();
    }
    if (auto it = v.find("appearance"); it != v.end()) {
        const AppearanceConfig defaults = default_appearance();
        config.appearance.theme_color = text_or(*it, "themeColor", defaults.theme_color);
        config.appearance.interface_font = text_or(*it, "interfaceFont", defaults.interface_font);
        config.appearance.color_mode = text_or(*it, "colorMode", defaults.color_mode);
        config.appearance.language = text_or(*it, "language", defaults.language);
    }
    return config;
}

Result<json> check_text(std::string_view text, const Shape& shape) {
    std::size_t consumed = 0;
    CheckingHandler handler(shape, text, &consumed);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), &consumed);
    const bool parsed = json::sax_parse(first, last, &handler);
    if (!parsed || handler.failed()) {
        return fail(handler.failed()
                        ? handler.error()
                        : "EOF while parsing a value" + position_suffix(text, text.size()));
    }
    return handler.take_result();
}

Result<json> check_value(const json& value, const Shape& shape) {
    CheckingHandler handler(shape, {}, nullptr);
    if (!walk(value, handler) || handler.failed()) return fail(handler.error());
    return handler.take_result();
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
    bool number_float(double value, const std::string& raw) { return dom_.number_float(value, raw); }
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
        return fail(builder.error().empty() ? "EOF while parsing a value" +
                                                  position_suffix(text, text.size())
                                            : builder.error());
    }
    return result;
}

Result<AppConfig> read_app_config(std::string_view text) {
    auto checked = check_text(text, kAppConfig);
    if (!checked) return fail(checked.error());
    return build_app_config(checked.value());
}

Result<AppConfig> read_app_config_value(const json& value) {
    auto checked = check_value(value, kAppConfig);
    if (!checked) return fail(checked.error());
    return build_app_config(checked.value());
}

Result<TerminalConfig> read_terminal_config_value(const json& value) {
    auto checked = check_value(value, kTerminalConfig);
    if (!checked) return fail(checked.error());
    return build_terminal_config(checked.value());
}

}  // namespace orvik
