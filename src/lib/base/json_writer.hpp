#pragma once

// Writes JSON text straight from our records, with exactly the layout of
// nlohmann's dump(): compact, or indented by two spaces with ": " after
// keys; empty containers as "[]" and "{}"; non-ASCII text as is. Building
// a tree first costs more than everything else when catalogues are large.

#include <bit>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class JsonWriter {
public:
    JsonWriter(std::string& out, bool indented) : out_(out), indented_(indented) {}
    // A writer of a JSON text that is itself the content of a JSON string
    // of a larger text: what it writes is escaped as that string's content,
    // so a text carried in another (an answer's "text" beside its
    // structured form) is escaped once, as it is made.
    struct InsideString {};
    JsonWriter(std::string& out, bool indented, InsideString)
        : out_(out), indented_(indented), inside_string_(true) {}
    // A writer of one value that sits `depth` containers deep in a larger
    // text, laid out as it would be there (without the separator before it).
    JsonWriter(std::string& out, bool indented, std::size_t depth)
        : out_(out), indented_(indented), after_key_(true), counts_(depth, 1) {}
    // A writer of one value laid out as this writer would write it here, so
    // that the text can be given back to it (or to one like it at the same
    // depth) with `written_value`.
    JsonWriter like_here(std::string& out) const {
        JsonWriter writer(out, indented_, counts_.size());
        writer.inside_string_ = inside_string_;
        return writer;
    }
    // A value made by a writer from `like_here` of this one or of one of the
    // same kind at the same depth.
    void written_value(std::string_view text) {
        element();
        out_ += text;
    }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view name) {
        element();
        escaped(name);
        out_.append(": ", indented_ ? 2 : 1);
        after_key_ = true;
    }

    void string(std::string_view text) {
        element();
        escaped(text);
    }
    void optional(const std::optional<std::string>& text) {
        if (text) {
            string(*text);
        } else {
            null();
        }
    }
    void null() {
        element();
        out_.append("null", 4);
    }
    void boolean(bool value) {
        element();
        if (value) {
            out_.append("true", 4);
        } else {
            out_.append("false", 5);
        }
    }
    void integer(std::int64_t value) {
        element();
        out_ += std::to_string(value);
    }
    // A value that is already JSON text in the same layout.
    void raw_value(std::string_view text) {
        element();
        plain(text);
    }
    // Any value, laid out like the rest (nested lines indented to this depth).
    void value(const nlohmann::ordered_json& item) {
        element();
        const std::string text = item.dump(indented_ ? 2 : -1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
        if (!indented_) {
            plain(text);
            return;
        }
        // A newline inside a JSON text only ever separates members or elements.
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
            plain(std::string_view(text).substr(from, at - from));
            newline_at(counts_.size());
        }
        plain(std::string_view(text).substr(from));
    }
    // Counts a value that the caller places at this point of the text
    // itself (after writing its separator here).
    void value_placed_here() { element(); }
    // What this writer puts between two elements of the container it is
    // in now, so that a caller placing several values at once can separate
    // them the same way.
    std::string separator() const {
        std::string text(1, ',');
        if (indented_) {
            text += inside_string_ ? "\\n" : "\n";
            text.append(counts_.size() * 2, ' ');
        }
        return text;
    }
    void string_list(const std::vector<std::string>& items) {
        begin_array();
        for (const auto& item : items) string(item);
        end_array();
    }

private:
    void open(char bracket) {
        element();
        out_ += bracket;
        counts_.push_back(0);
    }

    void close(char bracket) {
        const bool empty = counts_.back() == 0;
        counts_.pop_back();
        if (!empty && indented_) newline();
        out_ += bracket;
    }

    // Separates a new member or element from the one before it.
    void element() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (counts_.empty()) return;
        if (counts_.back()++ > 0) out_ += ',';
        if (indented_) newline();
    }

    void newline() { newline_at(counts_.size()); }

    void newline_at(std::size_t depth) {
        if (inside_string_) {
            out_.append("\\n", 2);
        } else {
            out_ += '\n';
        }
        out_.append(depth * 2, ' ');
    }

    // JSON text written as is, or escaped as a string's content inside one.
    void plain(std::string_view text) {
        if (!inside_string_) {
            out_ += text;
            return;
        }
        append_escaped(text, 1);
    }

    // Text with each byte that needs it escaped `levels` times; runs of
    // characters that need no escape are copied in one go.
    void append_escaped(std::string_view text, int levels) {
        const char* at = text.data();
        const char* const end = at + text.size();
        for (;;) {
            const char* const run = at;
            at += plain_prefix(at, static_cast<std::size_t>(end - at));
            out_.append(run, static_cast<std::size_t>(at - run));
            if (at == end) return;
            escape_byte(static_cast<unsigned char>(*at++), levels);
        }
    }

    // One byte that needs an escape in a JSON string, escaped `levels`
    // times (twice inside a string holding JSON text): each level doubles
    // the backslashes before it and escapes a quote.
    void escape_byte(unsigned char byte, int levels) {
        static constexpr char kHex[] = "0123456789abcdef";
        char letter = 0;
        switch (byte) {
            case '"':
                out_.append(levels == 2 ? "\\\\\\\"" : "\\\"", levels == 2 ? 4 : 2);
                return;
            case '\\':
                out_.append("\\\\\\\\", levels == 2 ? 4 : 2);
                return;
            case '\b':
                letter = 'b';
                break;
            case '\f':
                letter = 'f';
                break;
            case '\n':
                letter = 'n';
                break;
            case '\r':
                letter = 'r';
                break;
            case '\t':
                letter = 't';
                break;
            default:
                break;
        }
        out_.append("\\\\", levels == 2 ? 2 : 1);
        if (letter != 0) {
            out_ += letter;
            return;
        }
        const char code[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
        out_.append(code, sizeof code);
    }

    static bool needs_escape(unsigned char byte) {
        return byte < 0x20 || byte == '"' || byte == '\\';
    }

    // How many of the first bytes need no escape, up to the first that does.
    // Eight are looked at at a time: nearly all text in a catalogue is
    // plain, and this is most of the writing.
    static std::size_t plain_prefix(const char* text, std::size_t size) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, 8);
            // A byte below 0x20, or equal to '"' or '\\', sets its high bit
            // here; bytes after the first such one may be set in error, so
            // only the lowest (the first in memory) is taken.
            const std::uint64_t control = (word - kOnes * 0x20) & ~word;
            const std::uint64_t quote = word ^ (kOnes * '"');
            const std::uint64_t backslash = word ^ (kOnes * '\\');
            const std::uint64_t flagged =
                (control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHigh;
            if (flagged != 0) {
                if constexpr (std::endian::native == std::endian::little) {
                    return at + static_cast<std::size_t>(std::countr_zero(flagged) / 8);
                }
                break;
            }
        }
        while (at < size && !needs_escape(static_cast<unsigned char>(text[at]))) ++at;
        return at;
    }

    void escaped(std::string_view text) {
        const std::string_view quote = inside_string_ ? "\\\"" : "\"";
        out_ += quote;
        append_escaped(text, inside_string_ ? 2 : 1);
        out_ += quote;
    }

    std::string& out_;
    bool indented_;
    bool inside_string_ = false;
    bool after_key_ = false;
    std::vector<int> counts_;
};

}  // namespace orvik
