#pragma once

#include <string>

namespace orvik {

// The operating system's description of an error number, in the form users
// see everywhere: "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The same for the current errno.
std::string last_system_error_text();

}  // namespace orvik
