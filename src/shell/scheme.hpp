#pragma once

// The window's own origin, orvik://localhost/, serving the embedded interface.

#include <webkit2/webkit2.h>

#include <string>

namespace orvik::shell {

inline constexpr const char* kScheme = "orvik";
inline constexpr const char* kEntryUri = "orvik://localhost/index.html";

void install_scheme(WebKitWebContext* context);
// Whether a URI belongs to the window's own origin.
bool is_own_origin(const char* uri);
// Answers a request of the own origin with `body` (taking its reference),
// readable by the page's own fetches.
void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length,
             const std::string& content_type, guint status, const char* reason);

}  // namespace orvik::shell
