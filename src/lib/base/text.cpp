/*
 * Trims Unicode white space and checks UTF-8 by working on bytes directly, without converting the
 * text. Trimming decodes one code point at a time from each end and returns a view into the
 * caller's text, so that text must outlive the result. The validity check has its own stricter
 * decoding and does not use the lenient one that serves trimming.
 */
#include "lib/base/text.hpp"

#include <cstdint>

namespace orvik {
namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i`; `length` receives its byte count.
// Malformed bytes count as one non-space unit, so they are never trimmed.
std::uint32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    // A stray continuation byte such as 0x80 falls through to n = 4 above, so it is caught here,
    // along with a sequence cut off by the end of the text.
    if (i + n > text.size() || (lead >= 0x80 && (lead & 0xC0) == 0x80)) {
        length = 1;
        return 0xFFFD;
    }
    // The lead byte gives its low bits and each later byte adds six: E3 80 80 starts as 3, becomes
    // 0xC0, then 0x3000, the ideographic space.
    std::uint32_t code = n == 1   ? lead
                         : n == 2 ? (lead & 0x1F)
                         : n == 3 ? (lead & 0x0F)
                                  : (lead & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    length = n;
    return code;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        // A UTF-8 sequence has at most four bytes, so the search goes back no further than that,
        // nor into the part already trimmed.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        std::size_t length = 0;
        const std::uint32_t code = decode_at(text, start, length);
        // The decoded sequence must end exactly at `end`. For "a" followed by two stray 0x80
        // bytes, the search lands on "a", whose length 1 falls short, and trimming stops.
        if (start + length != end || !is_white_space(code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Checked before the loop so that a sequence cut short never reads past the text.
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // C0 80 adds up to 0 here, which needs only one byte, so the overlong check below
            // refuses it.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
            (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace orvik
