// Fuzz target: the agent server's answer to one HTTP request, as the HTTP
// layer hands it over. The input is the request as text:
//
//   METHOD TARGET [!peer] [!large]
//   Header-Name: value
//   ...
//   <empty line>
//   body
//
// "!peer" marks a connection from another user, "!large" a body over the
// limit. Each request runs against the same small configuration, written
// afresh, so a finding replays on its own. Beyond crashes and sanitizer
// reports, a finding is: an answer that is not HTTP, a JSON answer that does
// not parse, a configuration file that no longer reads after the request,
// or a request said to need no configuration that reached for it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "mcp/app_handle.hpp"
#include "mcp/http.hpp"

namespace {

// Two projects, two categories, an editor and members this reader does not
// know, so that tools find something to read, change and carry over.
constexpr std::string_view kSeedConfig = R"({
  "projects": [
    {"id": "p1", "title": "Demo", "description": "first", "path": "/srv/demo", "url": "",
     "icon": null, "iconColor": "blue", "editorId": null, "categoryId": "web",
     "presets": [{"id": "s1", "name": "Start", "command": "./start.sh", "note": 1}],
     "defaultPresetId": "s1", "pinned": true},
    {"id": "p2", "title": "Bare", "description": "", "path": "/srv/bare", "url": "https://example.org",
     "icon": "bot", "iconColor": null, "editorId": "e1", "categoryId": null,
     "presets": [], "defaultPresetId": null}
  ],
  "categories": [{"id": "web", "name": "Web"}, {"id": "tools", "name": "Tools", "colour": "red"}],
  "editors": [{"id": "e1", "name": "Code", "command": "code", "args": ["{path}"]}],
  "defaultEditorId": "e1",
  "future": {"kept": [1, 2]}
})";

std::string g_config_path;
std::string g_seed_path;
int g_config_reads = 0;

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "mcp_request_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void reset_config() {
    std::ofstream(g_seed_path, std::ios::binary | std::ios::trunc) << kSeedConfig;
    // A new file at the path each time: the held copy must notice it.
    if (::rename(g_seed_path.c_str(), g_config_path.c_str()) != 0)
        fault("cannot reset", g_config_path);
}

std::string_view take_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

orvik::mcp::HttpRequest parse_request(std::string_view input) {
    orvik::mcp::HttpRequest request;
    std::string_view first = take_line(input);
    const auto space = first.find(' ');
    request.method = std::string(first.substr(0, space));
    std::string_view after =
        space == std::string_view::npos ? std::string_view{} : first.substr(space + 1);
    const auto flags = after.find(" !");
    request.target = std::string(after.substr(0, flags));
    if (flags != std::string_view::npos) {
        const std::string_view marks = after.substr(flags);
        request.peer_allowed = marks.find("!peer") == std::string_view::npos;
        request.body_too_large = marks.find("!large") != std::string_view::npos;
    }
    while (!input.empty()) {
        const std::string_view line = take_line(input);
        if (line.empty()) break;
        const auto colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    request.body = std::string(input);
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvik-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) fault("cannot make a scratch folder", pattern);
    const std::filesystem::path home = pattern;
    std::filesystem::create_directories(home / "config" / orvik::kApplicationIdentifier);
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    g_config_path =
        (home / "config" / orvik::kApplicationIdentifier / orvik::kConfigFileName).string();
    g_seed_path = g_config_path + ".seed";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reset_config();
    const orvik::mcp::HttpRequest request =
        parse_request(std::string_view(reinterpret_cast<const char*>(data), size));

    g_config_reads = 0;
    orvik::mcp::AppHandle app;
    app.config_path = []() -> orvik::Result<std::string> {
        ++g_config_reads;
        return g_config_path;
    };
    app.emit = [](const std::string& event, const nlohmann::json& payload) {
        if (event.empty()) fault("an event without a name", payload.dump());
        (void)payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };

    const bool quick = orvik::mcp::answers_without_tools(request);
    const orvik::mcp::HttpResponse answer = orvik::mcp::handle_request(request, app, 52501);

    if (answer.status < 100 || answer.status > 599)
        fault("not an HTTP status", std::to_string(answer.status));
    if (quick && g_config_reads > 0)
        fault("a request said to need no configuration read it", request.body);
    if (answer.header("Content-Type") == "application/json" &&
        !nlohmann::json::accept(answer.body)) {
        fault("a JSON answer that does not parse", answer.body);
    }
    auto stored = orvik::read_config(g_config_path);
    if (!stored.ok()) fault("the configuration no longer reads", stored.error());
    return 0;
}
