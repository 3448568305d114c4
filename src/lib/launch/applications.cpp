#include "lib/launch/applications.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/base/unique_fd.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/records.hpp"
#include "lib/launch/launch.hpp"

namespace orvik {

namespace {

constexpr std::string_view kPathPlaceholder = "{path}";
// Desktop entries are a few kilobytes; anything far larger was not meant.
constexpr off_t kMaxEntryBytes = 1 << 20;

Error entry_error(std::string_view detail) {
    return error_code("desktopEntryUnreadable").with(detail);
}

// The general escapes of string values (\s \n \t \r \\). Any other backslash
// stays, so the quoting rules of Exec can still see it.
std::string unescape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += c;
                out += value[i + 1];
                break;
        }
        ++i;
    }
    return out;
}

struct Group {
    std::optional<std::string> name, exec, type;
    bool seen = false;
};

// The keys of [Desktop Entry] this reader needs. Localised keys (Name[de])
// are other keys; the first of a repeated key counts.
Group desktop_entry_group(std::string_view text) {
    Group group;
    bool inside = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view bare = trim(line);
        if (bare.empty() || bare.front() == '#') continue;
        if (bare.front() == '[') {
            inside = bare == "[Desktop Entry]";
            group.seen = group.seen || inside;
            continue;
        }
        if (!inside) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        std::optional<std::string>* slot = key == "Name"   ? &group.name
                                           : key == "Exec" ? &group.exec
                                           : key == "Type" ? &group.type
                                                           : nullptr;
        if (slot && !*slot) *slot = unescape_value(value);
    }
    return group;
}

bool is_file_code(char code) { return code == 'f' || code == 'F' || code == 'u' || code == 'U'; }

// A percent sign followed by a letter or another percent sign; any other
// percent sign is an ordinary character.
bool is_field_code(std::string_view exec, std::size_t at) {
    if (exec[at] != '%' || at + 1 >= exec.size()) return false;
    const char next = exec[at + 1];
    return next == '%' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

// Splits an unescaped Exec value into words by its quoting rules: words are
// separated by blanks; inside double quotes a backslash escapes " ` $ and
// itself; outside quotes a backslash escapes the next character. Field
// codes are dropped ("%%" is a percent sign); a file or URL code becomes the
// "{path}" the editor launch fills in. A word that held nothing but dropped
// codes disappears. nullopt when a quote does not close.
std::optional<std::vector<std::string>> split_exec(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;  // also true for a quoted empty word ""
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (is_field_code(exec, i)) {
            const char code = exec[++i];
            if (code == '%') {
                word += '%';
                in_word = true;
            } else if (is_file_code(code)) {
                word += kPathPlaceholder;
                in_word = true;
            }
            continue;
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word || !word.empty()) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else if (c == '"') {
            quoted = true;
            in_word = true;
        } else if (c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) return std::nullopt;
    if (in_word || !word.empty()) words.push_back(std::move(word));
    return words;
}

// The Exec text as a person would read it: field codes gone, "%%" a percent.
std::string exec_without_codes(std::string_view exec) {
    std::string out;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (!is_field_code(exec, i)) {
            out += exec[i];
        } else if (exec[++i] == '%') {
            out += '%';
        }
    }
    std::string collapsed;
    for (char c : out) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += c;
    }
    return trimmed(collapsed);
}

}  // namespace

std::optional<std::string> resolve_command(const std::string& command) {
    if (command.empty() || command.find('/') != std::string::npos || trim(command) != command) {
        return std::nullopt;
    }
    auto found = find_on_path(command);
    if (!found || found->front() == '/') return found;
    // An empty or relative folder in PATH is relative to where the program runs.
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    std::string absolute = cwd;
    if (found->starts_with("./")) found->erase(0, 2);
    return absolute + "/" + *found;
}

std::optional<std::string> system_terminal_program() {
    return choose_terminal_program(default_terminal_config());
}

Result<DesktopEntry> parse_desktop_entry(std::string_view text) {
    const Group group = desktop_entry_group(text);
    if (!group.seen) return entry_error("没有 [Desktop Entry] 组");
    if (group.type && *group.type != "Application") return entry_error("类型不是 Application");
    if (!group.exec || is_blank(*group.exec)) return entry_error("没有 Exec 条目");
    auto words = split_exec(*group.exec);
    if (!words) return entry_error("Exec 条目的引号没有闭合");
    // A first word made of a field code names no program either.
    if (words->empty() || words->front().empty() ||
        words->front().find(kPathPlaceholder) != std::string::npos) {
        return entry_error("没有 Exec 条目");
    }
    DesktopEntry entry;
    entry.name = group.name ? trimmed(*group.name) : std::string();
    entry.exec = exec_without_codes(*group.exec);
    entry.program = std::move(words->front());
    entry.args.assign(std::make_move_iterator(words->begin() + 1),
                      std::make_move_iterator(words->end()));
    return entry;
}

Result<DesktopEntry> read_desktop_entry(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return entry_error(last_system_error_text());
    struct stat info {};
    std::string text;
    std::optional<Error> problem;
    if (::fstat(fd.get(), &info) != 0) {
        problem = entry_error(last_system_error_text());
    } else if (!S_ISREG(info.st_mode)) {
        problem = entry_error("不是普通文件");
    } else if (info.st_size > kMaxEntryBytes) {
        problem = entry_error("文件过大");
    } else {
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                problem = entry_error(last_system_error_text());
                break;
            }
            if (got == 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() > static_cast<std::size_t>(kMaxEntryBytes)) {
                problem = entry_error("文件过大");
                break;
            }
        }
    }
    if (problem) return *problem;
    return parse_desktop_entry(text);
}

}  // namespace orvik
