/*
 * Keeps the live sessions in a map from random id to agreed revision. One mutex guards the map and
 * the clock, a counter that open and revision_of advance to stamp each use. When the map is full,
 * open drops the entry with the lowest stamp.
 */
#include "mcp/sessions.hpp"

#include <sys/random.h>

#include <array>
#include <random>

namespace orvik::mcp {

namespace {

std::string random_id() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues where the last call
    // stopped.
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < bytes.size()) {
        // A kernel without getrandom: the library's own source.
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    std::string id(bytes.size() * 2, '0');
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The high half of a byte comes first: 0xA7 becomes "a7".
        id[2 * i] = kDigits[bytes[i] >> 4];
        id[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return id;
}

}  // namespace

// A capacity of zero becomes one, so eviction always finds an entry to remove.
McpSessions::McpSessions(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

std::string McpSessions::open(std::string revision) {
    std::string id = random_id();
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= capacity_) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->second.last_used < oldest->second.last_used) oldest = it;
        }
        sessions_.erase(oldest);
    }
    sessions_[id] = Session{std::move(revision), ++clock_};
    return id;
}

std::optional<std::string> McpSessions::revision_of(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return std::nullopt;
    // Looking a session up counts as use and protects it from eviction.
    found->second.last_used = ++clock_;
    return found->second.revision;
}

bool McpSessions::close(const std::string& id) {
    std::lock_guard lock(mutex_);
    return sessions_.erase(id) > 0;
}

std::size_t McpSessions::size() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace orvik::mcp
