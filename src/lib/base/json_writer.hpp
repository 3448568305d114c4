#pragma once

// Writes JSON text straight from our records, with exactly the layout of
// nlohmann's dump(): compact, or indented by two spaces with ": " after
// keys; empty containers as "[]" and "{}"; non-ASCII text as is. Building
// a tree first costs more than everything else when catalogues are large.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class JsonWriter {
public:
    JsonWriter(std::string& out, bool indented) : out_(out), indented_(indented) {}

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
        out_ += text;
    }
    // Any value, laid out like the rest (nested lines indented to this depth).
    void value(const nlohmann::ordered_json& item) {
        element();
        const std::string text = item.dump(indented_ ? 2 : -1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace);
        if (!indented_) {
            out_ += text;
            return;
        }
        const std::string indent(counts_.size() * 2, ' ');
        for (char c : text) {
            out_ += c;
            // A newline inside a JSON text only ever separates members or elements.
            if (c == '\n') out_ += indent;
        }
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

    void newline() {
        out_ += '\n';
        out_.append(counts_.size() * 2, ' ');
    }

    void escaped(std::string_view text) {
        static const char* const kHex = "0123456789abcdef";
        out_ += '"';
        // Copy runs of characters that need no escape in one go.
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
            out_.append(text.data() + run, i - run);
            run = i + 1;
            switch (byte) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += kHex[byte >> 4];
                    out_ += kHex[byte & 0x0F];
            }
        }
        out_.append(text.data() + run, text.size() - run);
        out_ += '"';
    }

    std::string& out_;
    bool indented_;
    bool after_key_ = false;
    std::vector<int> counts_;
};

}  // namespace orvik
