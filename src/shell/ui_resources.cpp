/*
 * Finds a compiled-in file by its request path and picks a content type by extension. Both results
 * refer to static data, so a caller may keep them.
 */
#include "shell/ui_resources.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orvik::shell {

const EmbeddedFile* find_embedded_file(std::string_view path) {
    if (path.empty() || path == "/") path = "/index.html";
    for (const EmbeddedFile& file : embedded_files()) {
        // The whole path must match, case included: "/Index.html" finds nothing.
        if (file.path == path) return &file;
    }
    return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot counts only after the last slash: in "/v1.2/readme" the dot is at 3 and the slash at
    // 5, so there is no extension.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot);
        for (const auto& [known, type] : kTypes) {
            // Lengths must match too, so ".js" does not take ".json". Only the path's letters are
            // lowered (".PNG" finds ".png"), so the table must stay in lower case.
            if (std::equal(known.begin(), known.end(), extension.begin(), extension.end(),
                           [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); }))
                return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace orvik::shell
