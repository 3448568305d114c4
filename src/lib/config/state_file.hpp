#pragma once

// The small files of the state folder (activity, commands agents wrote) are
// changed by the window, headless servers and `orvik mcp` processes alike:
// each change reads the file, changes it and writes it whole, under an
// advisory lock, atomically.

#include <string>
#include <utility>

#include "lib/base/file_lock.hpp"
#include "lib/base/result.hpp"
#include "lib/config/files.hpp"

namespace orvik {

// What a change does with a file that does not read.
enum class WhenUnreadable {
    start_empty,  // change an empty value, written only if the change changes it
    rewrite,      // change an empty value and write it in any case
    refuse,       // change nothing: the load's failure is the answer
};

// Loads the value with `load`, lets `change` change it (true when it did),
// and writes `text_of(value)` when it changed (or as `unreadable` says when
// the file did not read).
template <typename T, typename Load, typename TextOf, typename Change>
Result<T> change_state_file(const std::string& path, Load load, TextOf text_of, Change change,
                            WhenUnreadable unreadable) {
    FileLock lock(path);
    auto current = load();
    if (!current && unreadable == WhenUnreadable::refuse) return current.failure();
    T value = current ? std::move(current).value() : T{};
    const bool changed = change(value);
    if (!changed && (current || unreadable != WhenUnreadable::rewrite)) return value;
    if (auto written = write_file_atomically(path, text_of(value)); !written) {
        return written.failure();
    }
    return value;
}

}  // namespace orvik
