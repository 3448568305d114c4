// Fuzz target: the reader of orvik.json. Any text either reads as a
// configuration or gives a description of what is wrong with it, and a
// configuration that reads survives its own written forms unchanged: the
// file's form (unknown members included) and the page's form (without them).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/config/reader.hpp"
#include "lib/config/records.hpp"
#include "lib/config/writer.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "config_reader_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = orvik::read_app_config(text);
    if (!read.ok()) {
        if (read.error().empty()) fault("a refused text without a description", text);
        return 0;
    }

    const std::string written = orvik::write_app_config(*read);
    auto again = orvik::read_app_config(written);
    if (!again.ok()) fault("the written form does not read back", again.error() + "\n" + written);
    if (!(*again == *read)) fault("the written form reads back as another configuration", written);
    if (orvik::write_app_config(*again) != written) fault("writing twice differs", written);

    const std::string page = orvik::write_app_config_for_page(*read);
    auto from_page = orvik::read_app_config(page);
    if (!from_page.ok())
        fault("the page's form does not read back", from_page.error() + "\n" + page);
    orvik::AppConfig known = *read;
    known.unknown = {};
    if (!(*from_page == known)) fault("the page's form reads back as another configuration", page);
    return 0;
}
