#pragma once

// The sessions of the HTTP transport. A client that initializes gets an
// Mcp-Session-Id; its later requests carrying it speak the revision agreed
// then, and DELETE ends it. Requests without one are served as before, on
// their own, so clients that never kept a session go on working.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvik::mcp {

class McpSessions {
public:
    // Beyond this many live sessions, the one unused longest is ended.
    explicit McpSessions(std::size_t capacity = 4096);

    // Opens a session speaking `revision` and answers its id: 32 hexadecimal
    // digits from the system's random source.
    std::string open(std::string revision);
    // The revision of a live session; nothing for an id it does not know.
    std::optional<std::string> revision_of(const std::string& id);
    // Ends a session; false when there was none of that id.
    bool close(const std::string& id);
    std::size_t size();

private:
    struct Session {
        std::string revision;
        std::uint64_t last_used = 0;
    };

    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
    std::size_t capacity_;
    std::uint64_t clock_ = 0;
};

}  // namespace orvik::mcp
