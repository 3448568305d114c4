#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/base/result.hpp"

namespace orvik {

// The operating system's description of an error number, in the form users
// see everywhere: "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The same for the current errno.
std::string last_system_error_text();

// Writes all of `data` to `fd`, going on after interruptions and short
// writes; a failure carries the system's text.
Status write_all(int fd, std::string_view data);
// The same for pieces written one after the other, gathered into as few
// system calls as the system allows.
Status write_all(int fd, std::span<const std::string_view> pieces);

}  // namespace orvik
