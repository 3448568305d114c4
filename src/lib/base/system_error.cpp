/*
 * Turns errno values into text for users and pushes whole buffers through a descriptor. Both
 * writers loop until no data is left, start again when a signal interrupts them, and otherwise
 * stop with the system's text as the failure. Bytes sent before a failure stay sent, and the
 * descriptor remains open in the caller's hands.
 */
#include "lib/base/system_error.hpp"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvik {

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

// Call this straight after the failing call, since another library call in between may overwrite
// errno.
std::string last_system_error_text() { return system_error_text(errno); }

Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error_text());
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok_status();
}

Status write_all(int fd, std::span<const std::string_view> pieces) {
    std::vector<iovec> gathered;
    gathered.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
    std::size_t next = 0;
    std::size_t offset = 0;  // into pieces[next], after a short write
    while (next < pieces.size()) {
        gathered.clear();
        for (std::size_t i = next; i < pieces.size() && gathered.size() < IOV_MAX; ++i) {
            // Only the first unfinished piece can be partly sent, so the offset applies to it
            // alone.
            const std::string_view piece = pieces[i].substr(i == next ? offset : 0);
            if (piece.empty()) continue;
            gathered.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
        }
        // Nothing was gathered, so every remaining piece is empty and all the data is out.
        if (gathered.empty()) break;
        ssize_t written = ::writev(fd, gathered.data(), static_cast<int>(gathered.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error_text());
        }
        // Step past what was written, piece by piece.
        while (next < pieces.size() && written >= 0) {
            // With pieces of 3, 0 and 5 bytes and 5 written, the first two are passed and `offset`
            // becomes 2 in the third.
            const std::size_t left = pieces[next].size() - offset;
            if (static_cast<std::size_t>(written) < left) {
                offset += static_cast<std::size_t>(written);
                break;
            }
            written -= static_cast<ssize_t>(left);
            ++next;
            offset = 0;
        }
    }
    return ok_status();
}

}  // namespace orvik
