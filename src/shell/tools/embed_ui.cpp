// Build-time tool: gzips every file below a folder into one C++ source, so the
// interface travels inside the program and nothing is read from disk at run time.
//
//   embed_ui OUTPUT.cpp ROOT_FOLDER

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GIO's compressor writes no file name and no time stamp into the gzip header,
// so the same bundle always gives the same generated source.
std::string gzip(const std::string& data) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
    std::string out(data.size() + data.size() / 100 + 1024, '\0');
    gsize read = 0;
    gsize written = 0;
    GError* error = nullptr;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(compressor), data.data(), data.size(), out.data(),
                            out.size(), G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    g_object_unref(compressor);
    if (result != G_CONVERTER_FINISHED) {
        std::fprintf(stderr, "embed_ui: gzip failed: %s\n",
                     error ? error->message : "short buffer");
        std::exit(1);
    }
    out.resize(written);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: embed_ui OUTPUT.cpp ROOT_FOLDER\n", stderr);
        return 2;
    }
    const fs::path output = argv[1];
    const fs::path root = argv[2];
    if (!fs::exists(root / "index.html")) {
        std::fprintf(stderr, "embed_ui: %s/index.html is missing; build the interface first\n",
                     root.c_str());
        return 1;
    }

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    std::string source =
        "// Generated at build time from the interface bundle; do not edit.\n"
        "#include \"shell/ui_resources.hpp\"\n\n"
        "namespace orvik::shell {\nnamespace {\n";
    std::string table = "constexpr EmbeddedFile kFiles[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string data = read_file(files[i]);
        const std::string packed = gzip(data);
        source += "const unsigned char kData" + std::to_string(i) + "[] = {";
        for (std::size_t b = 0; b < packed.size(); ++b) {
            if (b % 20 == 0) source += "\n";
            std::snprintf(hex, sizeof hex, "%u,", static_cast<unsigned char>(packed[b]));
            source += hex;
        }
        source += "\n};\n";
        std::string url_path;
        for (char c : "/" + fs::relative(files[i], root).generic_string()) {
            if (c == '"' || c == '\\') url_path += '\\';
            url_path += c;
        }
        table += "    {\"" + url_path + "\", kData" + std::to_string(i) + ", sizeof kData" +
                 std::to_string(i) + ", " + std::to_string(data.size()) + "},\n";
    }
    table += "};\n";
    source += table +
              "}  // namespace\n\n"
              "std::span<const EmbeddedFile> embedded_files() { return kFiles; }\n\n"
              "}  // namespace orvik::shell\n";

    // Written through a temporary file so an interrupted build never leaves half a source.
    const fs::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << source;
        if (!out) {
            std::fprintf(stderr, "embed_ui: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    fs::rename(temporary, output);
    return 0;
}
