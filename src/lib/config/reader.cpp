// The strict configuration reader.
//
// nlohmann's SAX parser tokenises the text; the handler below checks every
// event against the record layout as it streams by, so the first problem in
// document order is the one reported, together with the place where it was
// found. Positions come from an input adapter that counts the bytes the
// lexer has consumed when each event fires.

#include "lib/config/reader.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/json_text.hpp"
#include "lib/config/layout.hpp"

namespace orvik {
namespace {

using layout::Field;
using layout::kAppConfig;
using layout::Keeps;
using layout::Kind;
using layout::kTerminalConfig;
using layout::Shape;
using nlohmann::json;

std::string expectation(const Shape& shape) {
    switch (shape.kind) {
        case Kind::String:
        case Kind::OptionalString:
        case Kind::SetString:
            return "a string";
        case Kind::Flag:
            return "a boolean";
        case Kind::List:
            return "a sequence";
        case Kind::Record:
            return std::string("struct ") + shape.record_name;
    }
    return "a value";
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
            case Kind::SetString:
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
            case Keeps::TerminalSettings:
                unknown_->terminal = std::move(frame.unknown);
                return;
            case Keeps::Appearance:
                unknown_->appearance = std::move(frame.unknown);
                return;
            case Keeps::Project: {
                const auto& id = static_cast<const Project*>(frame.target)->id;
                if (!frame.unknown.empty())
                    unknown_->projects.emplace(id, std::move(frame.unknown));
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
                keep_by_id(unknown_->categories,
                           static_cast<const ProjectCategory*>(frame.target)->id, frame.unknown);
                return;
            case Keeps::Editor:
                keep_by_id(unknown_->editors, static_cast<const EditorPreset*>(frame.target)->id,
                           frame.unknown);
                return;
            case Keeps::Terminal:
                keep_by_id(unknown_->terminals,
                           static_cast<const TerminalPreset*>(frame.target)->id, frame.unknown);
                return;
        }
    }

    static void keep_by_id(std::map<std::string, UnknownMembers, std::less<>>& table,
                           const std::string& id, UnknownMembers& members) {
        if (!members.empty()) table.emplace(id, std::move(members));
    }

    bool scalar(const json& value, bool is_number = false) {
        const Slot slot = next_slot();
        const Kind kind = slot.shape->kind;
        if (value.is_null() && (kind == Kind::OptionalString || kind == Kind::SetString)) {
            static_cast<std::optional<std::string>*>(slot.target)->reset();
            return stored();
        }
        if (kind == Kind::Flag && (value.is_boolean() || value.is_null())) {
            *static_cast<bool*>(slot.target) = value.is_boolean() && value.get<bool>();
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

}  // namespace

Result<AppConfig> read_app_config(std::string_view text) {
    AppConfig config = missing_key_defaults();
    if (auto read = read_text_into(text, kAppConfig, &config, &config.unknown); !read) {
        return read.failure();
    }
    return config;
}

Result<AppConfig> read_app_config_value(const json& value) {
    AppConfig config = missing_key_defaults();
    if (auto read = read_value_into(value, kAppConfig, &config); !read) return read.failure();
    return config;
}

Result<TerminalConfig> read_terminal_config_value(const json& value) {
    TerminalConfig terminal;
    if (auto read = read_value_into(value, kTerminalConfig, &terminal); !read) {
        return read.failure();
    }
    return terminal;
}

}  // namespace orvik
