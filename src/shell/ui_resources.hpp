#pragma once

// The interface bundle compiled into the program (generated from ui/dist at
// build time) and the lookup the orvik:// scheme serves from.

#include <cstddef>
#include <span>
#include <string_view>

namespace orvik::shell {

struct EmbeddedFile {
    std::string_view path;  // "/index.html", "/assets/index-….js"
    const unsigned char* gzip_data;
    std::size_t gzip_size;
    std::size_t size;  // once decompressed
};

std::span<const EmbeddedFile> embedded_files();

// The file served for a request path ("/" is the entry page); null when the
// bundle has no such file.
const EmbeddedFile* find_embedded_file(std::string_view path);

// The Content-Type for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace orvik::shell
