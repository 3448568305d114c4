#pragma once

#include "shell/desktop.hpp"

namespace orvik::shell {

// Ctrl+Q and Ctrl+W, set up when the application starts.
void install_application_shortcuts(GtkApplication* application, Desktop& desktop);
// WebKit's context menu only where text is edited or selected.
void install_input_conventions(Desktop& desktop);

}  // namespace orvik::shell
