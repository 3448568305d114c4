#pragma once

// Writes JSON text straight from our records, with exactly the layout of
// nlohmann's dump(): compact, or indented by two spaces with ": " after
// keys; empty containers as "[]" and "{}"; non-ASCII text as is. Building
// a tree first costs more than everything else when catalogues are large.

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

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view name) {
        element();
        escaped(name);
        out_ += indented_ ? ": " : ":";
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
        out_ += "null";
    }
    void boolean(bool value) {
        element();
        out_ += value ? "true" : "false";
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
            out_ += "\\n";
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
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            i += plain_prefix(text.data() + i, text.size() - i);
            if (i == text.size()) break;
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
            out_.append(text.data() + run, i - run);
            run = i + 1;
            escape_byte(byte, levels);
        }
        out_.append(text.data() + run, text.size() - run);
    }

    // One byte that needs an escape in a JSON string, escaped `levels`
    // times (twice inside a string holding JSON text).
    void escape_byte(unsigned char byte, int levels) {
        static const char* const kHex = "0123456789abcdef";
        // Each level doubles the backslashes before it and escapes a quote.
        const char* const backslash = levels == 2 ? "\\\\" : "\\";
        // The five with a letter of their own: \b \f \n \r \t.
        constexpr std::string_view kLettered = "\b\f\n\r\t";
        if (const auto at = kLettered.find(static_cast<char>(byte)); at != std::string_view::npos) {
            out_ += backslash;
            out_ += "bfnrt"[at];
            return;
        }
        switch (byte) {
            case '"':
                out_ += levels == 2 ? "\\\\\\\"" : "\\\"";
                return;
            case '\\':
                out_ += levels == 2 ? "\\\\\\\\" : "\\\\";
                return;
            default:
                out_ += backslash;
                out_ += "u00";
                out_ += kHex[byte >> 4];
                out_ += kHex[byte & 0x0F];
        }
    }

    // How many of the first bytes need no escape, found eight at a time
    // (a multiple of eight, short of the first that may need one): nearly
    // all text in a catalogue is plain, and this is most of the writing.
    static std::size_t plain_prefix(const char* text, std::size_t size) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, 8);
            // A byte below 0x20, or equal to '"' or '\\', sets its high bit here.
            const std::uint64_t control = (word - kOnes * 0x20) & ~word;
            const std::uint64_t quote = word ^ (kOnes * '"');
            const std::uint64_t backslash = word ^ (kOnes * '\\');
            const std::uint64_t flagged =
                control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
            if (flagged & kHigh) break;
        }
        return at;
    }

    void escaped(std::string_view text) {
        const char* const quote = inside_string_ ? "\\\"" : "\"";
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
