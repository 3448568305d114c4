#pragma once

#include "shell/desktop.hpp"

namespace orvik::shell {

// Keeps the web view on its own origin.
void install_navigation_policy(Desktop& desktop);

}  // namespace orvik::shell
