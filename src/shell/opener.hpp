#pragma once

// Opening web addresses and folders outside the program.

#include <string>

#include "lib/base/result.hpp"

namespace orvik::shell {

Status open_url(const std::string& url);
Status open_path(const std::string& path);
bool is_browser_url(const char* uri);

}  // namespace orvik::shell
