// Opening things outside the program. Web addresses go to the default browser,
// but only http, https and mailto: anything else (file:, javascript:, custom
// handlers) could start arbitrary programs. Paths only ever open a folder in
// the file manager; a file is shown by opening the folder that holds it, so
// nothing the page names is ever executed.

#include "shell/opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"

namespace orvik::shell {

namespace {

Status launch_default_for_uri(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::string text = error->message;
        g_error_free(error);
        return error_code("openFailed").with(text);
    }
    return ok_status();
}

}  // namespace

bool is_browser_url(const char* uri) {
    if (!uri) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const bool allowed = g_ascii_strcasecmp(scheme, "http") == 0 ||
                         g_ascii_strcasecmp(scheme, "https") == 0 ||
                         g_ascii_strcasecmp(scheme, "mailto") == 0;
    g_uri_unref(parsed);
    return allowed;
}

Status open_url(const std::string& url) {
    if (!is_browser_url(url.c_str())) return error_code("urlNotAllowed").with(url);
    return launch_default_for_uri(url.c_str());
}

Status open_path(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    if (path.empty() || !target.is_absolute()) return error_code("pathNotAbsolute").with(path);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (error) return error_code("openFailed").with(system_error_text(error.value()));
    const fs::path folder = fs::is_directory(status) ? target : target.parent_path();
    char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri) return error_code("pathNotValid").with(path);
    Status opened = launch_default_for_uri(uri);
    g_free(uri);
    return opened;
}

}  // namespace orvik::shell
