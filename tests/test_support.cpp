/*
 * Gives tests a throw-away environment and small file and socket probes. Creating a TempConfigHome
 * makes a temporary directory and then points two environment variables into it, and its
 * destruction undoes both. The environment is shared by the whole process, so overlapping
 * overrides of one variable must end in reverse order of their creation.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "page/page_verbs.hpp"

namespace orvik::testing {

CommandTable page_commands(EventEmitter emit) {
    return make_page_verbs(std::move(emit), mcp::make_mcp_state()).commands;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so pattern
    // holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvik-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so links are excluded to keep permissions from changing a
        // target outside the tree. The change comes before increment, which is what opens the
        // folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change below, as setenv may invalidate the pointer. An empty previous_
    // means the variable was unset, which differs from set to "".
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// dir_ is declared first, so its path exists for both overrides and it is removed only after they
// are restored.
TempConfigHome::TempConfigHome()
    : xdg_("XDG_CONFIG_HOME", dir_.path()), state_("XDG_STATE_HOME", dir_ / "state") {}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

bool exists(const std::string& path) {
    // lstat does not follow links, so a dangling symlink counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string list_dir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes entries b and a always give "a b".
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

bool another_socket_can_bind(int port) {
    const int intruder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(intruder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    ::setsockopt(intruder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const bool bound =
        ::bind(intruder, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(intruder);
    return bound;
}

}  // namespace orvik::testing
