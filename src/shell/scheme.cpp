// Serves the embedded interface at orvik://localhost/…: every file of the
// bundle, decompressed as WebKit reads it, with its MIME type; anything else is
// a 404. Nothing is read from disk or the network.

#include "shell/scheme.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "shell/parcels.hpp"
#include "shell/ui_resources.hpp"

namespace orvik::shell {

namespace {

constexpr char kNotFound[] = "Not Found";
constexpr char kOwnOrigin[] = "orvik://localhost";

void not_found(WebKitURISchemeRequest* request) {
    respond(
        request, g_memory_input_stream_new_from_data(kNotFound, std::strlen(kNotFound), nullptr),
        static_cast<gint64>(std::strlen(kNotFound)), "text/plain; charset=utf-8", 404, kNotFound);
}

// The request path of an orvik://localhost URI, or nothing for any other host.
std::optional<std::string> own_path(const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return std::nullopt;
    std::optional<std::string> path;
    const char* host = g_uri_get_host(parsed);
    if (g_strcmp0(g_uri_get_scheme(parsed), kScheme) == 0 && g_strcmp0(host, "localhost") == 0 &&
        g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr) {
        path = g_uri_get_path(parsed);
    }
    g_uri_unref(parsed);
    return path;
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    const auto path = own_path(webkit_uri_scheme_request_get_uri(request));
    if (path && serve_parcel(request, *path)) return;
    const EmbeddedFile* file = path ? find_embedded_file(*path) : nullptr;
    if (!file) {
        not_found(request);
        return;
    }
    GInputStream* packed = g_memory_input_stream_new_from_data(
        file->gzip_data, static_cast<gssize>(file->gzip_size), nullptr);
    GZlibDecompressor* gunzip = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    GInputStream* body = g_converter_input_stream_new(packed, G_CONVERTER(gunzip));
    g_object_unref(gunzip);
    g_object_unref(packed);
    respond(request, body, static_cast<gint64>(file->size), std::string(mime_type_for(file->path)),
            200, "OK");
}

}  // namespace

void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length,
             const std::string& content_type, guint status, const char* reason) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // WebKit checks CORS on every fetch in CORS mode from a custom scheme, even
    // one from the page's own origin; the answer names that origin alone.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOwnOrigin);
    // The page sees the type only through these headers (fetch, XHR).
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

bool is_own_origin(const char* uri) { return uri && own_path(uri).has_value(); }

void install_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure: the page gets a secure context (the clipboard API needs one).
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    // Local: ordinary web pages may not load or link orvik:// resources.
    webkit_security_manager_register_uri_scheme_as_local(security, kScheme);
    // The bundle's module script and style sheet are fetched in CORS mode
    // ("crossorigin"), which WebKit only allows on schemes marked for it.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace orvik::shell
