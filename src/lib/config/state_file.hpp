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

// Loads the value with `load` (a failure reads as an empty value), lets
// `change` change it (true when it did), and writes `text_of(value)` when it
// changed, or when the file did not read and `rewrite_unreadable` says so.
template <typename T, typename Load, typename TextOf, typename Change>
Result<T> change_state_file(const std::string& path, Load load, TextOf text_of, Change change,
                            bool rewrite_unreadable) {
    FileLock lock(path);
    auto current = load();
    T value = current ? std::move(current).value() : T{};
    const bool changed = change(value);
    if (!changed && (current || !rewrite_unreadable)) return value;
    if (auto written = write_file_atomically(path, text_of(value)); !written) {
        return written.failure();
    }
    return value;
}

}  // namespace orvik
