#include "lib/runs/output_ring.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace orvik::runs {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether the `length` bytes at `p` are one valid sequence (no overlong form,
// no surrogate, nothing above U+10FFFF).
bool valid_sequence(const unsigned char* p, std::size_t length) {
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(p[i])) return false;
    }
    if (length == 3) {
        if (p[0] == 0xE0 && p[1] < 0xA0) return false;
        if (p[0] == 0xED && p[1] > 0x9F) return false;
    }
    if (length == 4) {
        if (p[0] == 0xF0 && p[1] < 0x90) return false;
        if (p[0] == 0xF4 && p[1] > 0x8F) return false;
    }
    return true;
}

}  // namespace

RingBytes::RingBytes(std::size_t capacity) : capacity_(capacity) {
    void* memory = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
}

RingBytes::~RingBytes() {
    if (data_) ::munmap(data_, capacity_);
}

RingBytes::RingBytes(RingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

RingBytes& RingBytes::operator=(RingBytes&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

OutputRing::OutputRing(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 4)), buffer_(capacity_) {}

void OutputRing::append(std::string_view bytes) {
    if (bytes.size() >= capacity_) {
        // Only the last capacity_ bytes can stay; they fill the ring whole.
        total_ += bytes.size() - capacity_;
        bytes = bytes.substr(bytes.size() - capacity_);
        buffer_.grow_to(capacity_);
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t index = static_cast<std::size_t>(total_ % capacity_);
        const std::size_t take = std::min(bytes.size() - offset, capacity_ - index);
        // Still growing: the bytes taken into use.
        if (index == buffer_.size()) buffer_.grow_to(buffer_.size() + take);
        std::memcpy(buffer_.data() + index, bytes.data() + offset, take);
        offset += take;
        total_ += take;
    }
}

std::uint64_t OutputRing::start_of_last_lines(std::size_t lines) const {
    const std::uint64_t first = first_held();
    if (lines == 0) return total_;
    std::uint64_t end = total_;
    // A line feed at the very end closes the last line.
    if (end > first && buffer_[static_cast<std::size_t>((end - 1) % capacity_)] == '\n') --end;
    std::size_t seen = 0;
    // Backwards over the ring in its (at most two) contiguous pieces.
    while (end > first) {
        const std::size_t index_end = static_cast<std::size_t>((end - 1) % capacity_) + 1;
        const std::size_t span =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - first, index_end));
        const char* piece = buffer_.data() + (index_end - span);
        std::size_t left = span;
        while (const void* hit = ::memrchr(piece, '\n', left)) {
            left = static_cast<std::size_t>(static_cast<const char*>(hit) - piece);
            if (++seen == lines) return end - span + left + 1;
        }
        end -= span;
    }
    // Fewer lines than asked for: from the first whole character held.
    std::uint64_t start = first;
    while (first > 0 && start < total_ && start < first + 3 &&
           is_continuation(
               static_cast<unsigned char>(buffer_[static_cast<std::size_t>(start % capacity_)]))) {
        ++start;
    }
    return start;
}

std::string OutputRing::bytes(std::uint64_t from, std::uint64_t to) const {
    std::string out;
    if (to <= from) return out;
    out.reserve(static_cast<std::size_t>(to - from));
    std::uint64_t at = from;
    while (at < to) {
        const std::size_t index = static_cast<std::size_t>(at % capacity_);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - at, capacity_ - index));
        out.append(buffer_.data() + index, take);
        at += take;
    }
    return out;
}

OutputText OutputRing::read(std::uint64_t since, std::size_t max_bytes, bool complete) const {
    OutputText out;
    std::uint64_t from = std::min(since, total_);
    if (from < first_held()) {
        from = first_held();
        out.dropped = true;
    }
    std::uint64_t to = std::min<std::uint64_t>(total_, from + std::max<std::size_t>(max_bytes, 4));
    std::string raw = bytes(from, to);
    if (out.dropped) {
        // The oldest byte held may be the middle of a character: start at the next one.
        std::size_t skip = 0;
        while (skip < raw.size() && skip < 3 &&
               is_continuation(static_cast<unsigned char>(raw[skip]))) {
            ++skip;
        }
        raw.erase(0, skip);
        from += skip;
    }
    if (!(complete && to == total_)) {
        const std::size_t waiting = incomplete_utf8_tail(raw);
        raw.resize(raw.size() - waiting);
        to -= waiting;
    }
    out.from = from;
    out.next = to;
    out.text = valid_utf8(raw);
    return out;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
    // Look back over at most three bytes for a lead byte whose sequence runs
    // past the end.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[n - back]);
        if (is_continuation(byte)) continue;
        const std::size_t length = sequence_length(byte);
        if (length > back) {
            // Only when what has arrived could still become a valid sequence.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + n - back);
            for (std::size_t i = 1; i < back; ++i) {
                if (!is_continuation(p[i])) return 0;
            }
            if (back >= 2 && length == 3 &&
                ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] > 0x9F)))
                return 0;
            if (back >= 2 && length == 4 &&
                ((p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] > 0x8F)))
                return 0;
            return back;
        }
        return 0;
    }
    return 0;
}

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII go across at once.
        std::size_t run = i;
        while (run < n && p[run] < 0x80) ++run;
        if (run > i) {
            out.append(bytes.data() + i, run - i);
            i = run;
            continue;
        }
        const std::size_t length = sequence_length(p[i]);
        if (length != 0 && i + length <= n && valid_sequence(p + i, length)) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

std::string strip_control_sequences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\x1b') {
            if (i + 1 >= n) break;
            const char kind = text[i + 1];
            if (kind == '[') {
                // CSI: parameters and intermediates up to a final byte 0x40..0x7E.
                std::size_t j = i + 2;
                while (j < n && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
                i = j + 1;
            } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
                // OSC, DCS and the other strings: up to BEL or ESC \.
                std::size_t j = i + 2;
                while (j < n && text[j] != '\x07' &&
                       !(text[j] == '\x1b' && j + 1 < n && text[j + 1] == '\\'))
                    ++j;
                i = j < n && text[j] == '\x07' ? j + 1 : j + 2;
            } else if (kind == '(' || kind == ')' || kind == '*' || kind == '+' || kind == '#' ||
                       kind == '%') {
                i += 3;  // a character set choice: ESC, the kind, one more byte
            } else {
                i += 2;
            }
            continue;
        }
        if (c == '\r') {
            // "\r\n" is a line end; a lone carriage return redraws the line, so
            // what follows replaces it for a reader without a terminal: keep
            // it as a line end too rather than losing either version.
            if (i + 1 < n && text[i + 1] == '\n') {
                ++i;
                continue;
            }
            out.push_back('\n');
            ++i;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace orvik::runs
