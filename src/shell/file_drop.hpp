#pragma once

#include "lib/base/events.hpp"
#include "shell/desktop.hpp"

namespace orvik::shell {

// Files and folders dropped on the window reach the page as kFileDropEvent.
void install_file_drop(Desktop& desktop);

}  // namespace orvik::shell
