/*
 * Guesses a launch command from files directly inside a project folder, without running anything.
 * Sources are tried in a fixed order and the first hit wins: a shell script, then package.json,
 * then a makefile. The last two share read_start, and a file that cannot be read or parsed counts
 * as no hit.
 */
#include "lib/launch/suggestion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "lib/base/unique_fd.hpp"

namespace orvik {
namespace {

constexpr std::size_t kMaxRead = 1 << 20;

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The start of a regular file; nothing for anything else (a pipe must not block).
std::optional<std::string> read_start(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text(kMaxRead, '\0');
    std::size_t length = 0;
    // One read may return fewer bytes than asked for, so this repeats until end of file or the
    // buffer is full; an error keeps what was read so far.
    while (length < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);
    return text;
}

std::optional<std::string> npm_command(const std::string& folder) {
    const auto text = read_start(folder + "/package.json");
    if (!text) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value that fails is_object; a file cut at
    // kMaxRead normally ends up there too.
    const auto package = nlohmann::json::parse(*text, nullptr, false);
    if (!package.is_object()) return std::nullopt;
    const auto scripts = package.find("scripts");
    if (scripts == package.end() || !scripts->is_object()) return std::nullopt;
    if (scripts->contains("dev")) return "npm run dev";
    if (scripts->contains("start")) return "npm start";
    return std::nullopt;
}

std::optional<std::string> make_command(const std::string& folder) {
    // This is GNU make's own lookup order, so the first readable file decides, even when it has no
    // run rule.
    for (const char* name : {"GNUmakefile", "Makefile", "makefile"}) {
        const auto text = read_start(folder + "/" + name);
        if (!text) continue;
        // A rule line: "run:" (not "run:=", an assignment), possibly among other targets.
        static const std::regex rule(
            R"((^|\n)([^\s:#=]+[ \t]+)*run([ \t]+[^\s:#=]+)*[ \t]*:(?!=))");
        if (std::regex_search(*text, rule)) return "make run";
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> suggest_launch_command(const std::string& folder) {
    for (const char* script : {"start.sh", "run.sh"}) {
        if (is_regular_file(folder + "/" + script)) return std::string("./") + script;
    }
    if (auto npm = npm_command(folder)) return npm;
    return make_command(folder);
}

}  // namespace orvik
