/*
 * Parses JSON text into a tree and words what goes wrong in one fixed style. parse_json_text feeds
 * the text through counting iterators to nlohmann's SAX parser, which reports its events to
 * DepthLimitedBuilder; the builder hands them on to nlohmann's own DOM builder and keeps a problem
 * as text. The byte count shared by iterators and builder ties a problem to its line and column.
 * describe_unexpected stands apart: it names a value that is already parsed.
 */
#include "lib/base/json_text.hpp"

#include <cstdint>
#include <cstdio>

namespace orvik {

using nlohmann::json;

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Whether the text read so far ends with an opening bracket, so that the
// container was cut off before its first member.
bool ends_with_open(std::string_view text, std::size_t consumed, char bracket) {
    // Steps back over whitespace, so "[  " with 3 bytes read still ends with "[". `consumed` must
    // not exceed the text's size; an empty or blank text gives false.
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

// Builds a value from any JSON text, refusing runaway nesting.
class DepthLimitedBuilder {
public:
    static constexpr int kMaxDepth = 127;

    // The false keeps dom_ from throwing on errors. The count is held by pointer because it moves
    // on while the parser runs; it, `result` and the text must outlive this object.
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
        // Gives the level back, so siblings do not add up: "[[],[]]" reaches depth 2, not 3.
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
        // The position is how far the lexer has read, not where the offending token starts.
        // Returning false ends the parse.
        error_ = syntax_error_description(text_, *consumed_, last_token, problem.what()) +
                 position_suffix(text_, *consumed_);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool deeper() {
        // Checked before dom_ sees the container: the 127th level passes, the 128th is refused.
        // The parser stops on a false from an event without calling parse_error, so the message
        // has to be set here.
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

std::string describe_unexpected(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_float: {
            std::string text = value.dump();
            // The "n" in the set is for "null", which dump() gives for NaN and infinity and which
            // must not become "null.0".
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case json::value_t::string:
            return "string " + quoted(value.get<std::string>());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "bytes";
    }
}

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

// Names a syntax problem the way users of our files see it everywhere
// ("EOF while parsing a value", "expected `,` or `}`", ...), from what
// nlohmann's parser reported and how far it had read.
std::string syntax_error_description(std::string_view text, std::size_t consumed,
                                     const std::string& last_token, const std::string& what) {
    auto has = [&](const char* part) { return what.find(part) != std::string::npos; };
    const bool at_end = consumed >= text.size();
    // "{" gives an object and "[1" a list, while a text cut off after a colon gives a value.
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
    // Must stay below the end-of-text case, because "unexpected end of input" contains this phrase
    // too. It comes before the lexer's problems so that "1 x" is named for its extra text, not for
    // a bad literal.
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
    // Catches what is left of the lexer's string problems. The more specific ones above also begin
    // with "invalid string", so they have to be tested first.
    if (has("invalid string")) return "invalid escape";
    if (has("expected ':'")) return "expected `:`";
    if (has("expected '}'")) return "expected `,` or `}`";
    if (has("expected ']'")) return "expected `,` or `]`";
    if (has("expected string literal")) {
        // A "}" where a key is due can only follow a comma, since "{}" is accepted as an empty
        // object.
        return last_token == "}" ? "trailing comma" : "key must be a string";
    }
    if (last_token == "]") return "trailing comma";
    return "expected value";
}

Result<json> parse_json_text(std::string_view text) {
    json result;
    // Lives outside the iterators because the parser works on copies of them; all copies advance
    // this one count, and the builder reads it.
    std::size_t consumed = 0;
    DepthLimitedBuilder builder(result, text, &consumed);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), &consumed);
    // sax_parse is strict by default, so anything but whitespace after the first value is a
    // failure. A tree built in part is dropped with `result`.
    if (!json::sax_parse(first, last, &builder) || !builder.error().empty()) {
        return fail(builder.error().empty()
                        ? "EOF while parsing a value" + position_suffix(text, text.size())
                        : builder.error());
    }
    return result;
}

}  // namespace orvik
