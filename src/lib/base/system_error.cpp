#include "lib/base/system_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvik {

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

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

}  // namespace orvik
