#pragma once

// The window's own origin, orvik://localhost/, serving the embedded interface.

#include <webkit2/webkit2.h>

namespace orvik::shell {

inline constexpr const char* kScheme = "orvik";
inline constexpr const char* kEntryUri = "orvik://localhost/index.html";

void install_scheme(WebKitWebContext* context);
// Whether a URI belongs to the window's own origin.
bool is_own_origin(const char* uri);

}  // namespace orvik::shell
