#include "shell/parcels.hpp"

#include <sys/random.h>

#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/scheme.hpp"

namespace orvik::shell {

namespace {

constexpr std::string_view kPrefix = "/.answer/";
constexpr gint64 kKeepMicroseconds = 60 * G_USEC_PER_SEC;

struct Parcel {
    std::string bytes;
    gint64 made;
};

// Touched only on the window's thread: replies are settled there, and WebKit
// calls the scheme handler there.
std::map<std::string, Parcel>& parcels() {
    static std::map<std::string, Parcel> held;
    return held;
}

// 128 random bits: the address cannot be guessed by anything that might
// reach the origin, and is never reused.
std::string new_token() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0) filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 0xf];
    }
    return token;
}

// The fastest level: the text is JSON with much repetition, so even that
// shrinks it about tenfold, and it runs at well over 100 MB/s.
std::optional<std::string> gzip(const std::string& text) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1);
    std::string out(text.size() / 4 + 4096, '\0');
    std::size_t read_total = 0;
    std::size_t written_total = 0;
    std::optional<std::string> packed;
    for (;;) {
        gsize read = 0;
        gsize written = 0;
        GError* error = nullptr;
        const GConverterResult step = g_converter_convert(
            G_CONVERTER(compressor), text.data() + read_total, text.size() - read_total,
            out.data() + written_total, out.size() - written_total, G_CONVERTER_INPUT_AT_END, &read,
            &written, &error);
        read_total += read;
        written_total += written;
        if (step == G_CONVERTER_FINISHED) {
            out.resize(written_total);
            packed = std::move(out);
            break;
        }
        if (step == G_CONVERTER_ERROR) {
            const bool full = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
            g_error_free(error);
            if (!full) break;
            out.resize(out.size() * 2);
        }
    }
    g_object_unref(compressor);
    return packed;
}

}  // namespace

WorkerAnswer pack_answer(Result<std::string> text) {
    if (text.ok() && text.value().size() >= kParcelMinBytes) {
        if (auto packed = gzip(text.value())) return {std::move(*packed), true};
    }
    return {std::move(text), false};
}

std::string put_parcel(std::string bytes) {
    auto& held = parcels();
    const gint64 now = g_get_monotonic_time();
    for (auto it = held.begin(); it != held.end();) {
        it = now - it->second.made > kKeepMicroseconds ? held.erase(it) : std::next(it);
    }
    std::string token = new_token();
    held.emplace(token, Parcel{std::move(bytes), now});
    return "orvik://localhost" + std::string(kPrefix) + token;
}

bool serve_parcel(WebKitURISchemeRequest* request, const std::string& path) {
    if (path.rfind(kPrefix, 0) != 0) return false;
    auto& held = parcels();
    const auto found = held.find(path.substr(kPrefix.size()));
    if (found == held.end()) {
        static constexpr char kGone[] = "Not Found";
        respond(request, g_memory_input_stream_new_from_data(kGone, sizeof kGone - 1, nullptr),
                sizeof kGone - 1, "text/plain; charset=utf-8", 404, kGone);
        return true;
    }
    // The bytes are handed over without a copy; they are freed when WebKit
    // has read them.
    auto* text = new std::string(std::move(found->second.bytes));
    held.erase(found);
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
        text);
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    respond(request, g_memory_input_stream_new_from_bytes(bytes), length, "application/gzip", 200,
            "OK");
    g_bytes_unref(bytes);
    return true;
}

}  // namespace orvik::shell
