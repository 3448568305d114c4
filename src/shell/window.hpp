#pragma once

// The main window and its colour.

#include "lib/base/result.hpp"
#include "page/page_verbs.hpp"
#include "shell/desktop.hpp"

namespace orvik::shell {

void create_main_window(Desktop& desktop, WebKitWebView* view);
// The one way the window changes colour (channels 0..1): its title bar and
// background, and with `with_view` the web view's own background first. A
// window already in the colour is left as it is, so the page's two colour
// verbs after an appearance change paint it once.
Status paint_window(Desktop& desktop, const Colour& colour, bool with_view);

}  // namespace orvik::shell
