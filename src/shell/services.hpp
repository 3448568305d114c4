#pragma once

// The verbs of the page that need the window itself: native dialogs, the
// opener, the home directory, the window colour.

#include "page/page_verbs.hpp"
#include "shell/desktop.hpp"

namespace orvik::shell {

WindowVerbs window_verbs(Desktop& desktop);

}  // namespace orvik::shell
