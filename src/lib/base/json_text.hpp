#pragma once

// General JSON text: parsing any text with the configuration reader's
// wording of problems, and naming values in type errors. The configuration
// reader (lib/config/reader.cpp) builds on the same positions and wording.

#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/base/result.hpp"

namespace orvik {

// How a JSON value is named in a type error: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

// Parses any JSON text. Failures read like the configuration reader's
// ("EOF while parsing an object at line 1 column 1"); nesting deeper than
// 127 levels is refused so that nothing downstream recurses without bound.
Result<nlohmann::json> parse_json_text(std::string_view text);

// --- for readers built on nlohmann's SAX parser

// Iterator over the text that records how far the lexer has read, so that
// each event can be placed in the text.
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

// " at line L column C" after the first `index` bytes: lines count from 1,
// the column is the number of bytes read on the current line (0 before any).
std::string position_suffix(std::string_view text, std::size_t index);

// Names a syntax problem the way users of our files see it everywhere
// ("EOF while parsing a value", "expected `,` or `}`", ...), from what
// nlohmann's parser reported (`what`) and how far it had read.
std::string syntax_error_description(std::string_view text, std::size_t consumed,
                                     const std::string& last_token, const std::string& what);

}  // namespace orvik
