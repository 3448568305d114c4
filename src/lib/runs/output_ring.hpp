#pragma once

// The latest output of a run, kept in memory up to a fixed size, and read
// back as text from any byte offset of the run's whole output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::runs {

// A piece of a run's output as text.
struct OutputText {
    // Valid UTF-8: bytes that are not become U+FFFD. Control sequences are
    // kept as the program wrote them.
    std::string text;
    // Offset (in bytes of the whole output) of the first byte `text` holds.
    std::uint64_t from = 0;
    // Where to go on reading: the offset after the last byte `text` holds.
    std::uint64_t next = 0;
    // Output between the offset asked for and `from` has left the ring.
    bool dropped = false;
    // Everything printed so far: more waits to be read while `next` is below it.
    std::uint64_t total = 0;
};

// The ring's bytes: the whole capacity reserved at once as address space,
// which the system backs a page at a time as output arrives. A short run
// costs what it printed, a long one never copies its ring to grow it (the
// smaller buffers growing left behind stayed in the heap, megabytes a run),
// and a closed run's memory goes straight back to the system.
class RingBytes {
public:
    explicit RingBytes(std::size_t capacity);
    ~RingBytes();
    RingBytes(RingBytes&& other) noexcept;
    RingBytes& operator=(RingBytes&& other) noexcept;
    RingBytes(const RingBytes&) = delete;
    RingBytes& operator=(const RingBytes&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    char operator[](std::size_t index) const { return data_[index]; }
    // The bytes written so far, from the start.
    std::size_t size() const { return size_; }
    // Takes the first `size` bytes into use (at most the capacity).
    void grow_to(std::size_t size) { size_ = size; }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

class OutputRing {
public:
    explicit OutputRing(std::size_t capacity);

    void append(std::string_view bytes);

    // Everything ever appended, in bytes.
    std::uint64_t total() const { return total_; }
    // The oldest offset still held.
    std::uint64_t first_held() const { return total_ > capacity_ ? total_ - capacity_ : 0; }
    // Bytes held now (grows up to the capacity; a short run costs what it printed).
    std::size_t held() const { return static_cast<std::size_t>(total_ - first_held()); }

    // At most `max_bytes` of output from `since` on, as text. A multi-byte
    // character is never cut: one that is still arriving waits for the next
    // read, unless `complete` says nothing more will come.
    OutputText read(std::uint64_t since, std::size_t max_bytes, bool complete) const;

    // Where the last `lines` lines held begin (a final line feed ends the last
    // line rather than starting an empty one). With fewer line feeds held,
    // the first character held. A view that only shows a terminal's worth of
    // lines starts here instead of parsing everything before.
    std::uint64_t start_of_last_lines(std::size_t lines) const;

    // The raw bytes [from, to) (both within what is held).
    std::string bytes(std::uint64_t from, std::uint64_t to) const;

private:
    std::size_t capacity_;
    RingBytes buffer_;  // grows to capacity_, then wraps
    std::uint64_t total_ = 0;
};

// `bytes` as valid UTF-8, with U+FFFD for every byte that starts no valid sequence.
std::string valid_utf8(std::string_view bytes);

// How many bytes at the end of `bytes` are the start of a UTF-8 sequence that
// has not arrived whole (0 to 3).
std::size_t incomplete_utf8_tail(std::string_view bytes);

// The text a program printed, as a reader without a terminal wants it:
// escape sequences (CSI, OSC, and two-byte ones) removed, carriage returns
// before line feeds dropped, other control characters except tab and line
// feed removed.
std::string strip_control_sequences(std::string_view text);

}  // namespace orvik::runs
