#pragma once

// The process's only mutable globals, both in this one place. Everything
// else the program changes lives in objects that start-up makes and hands to
// whoever needs them.

#include <atomic>
#include <cstdint>

namespace orvik {

// Whether the agent server has been started in this process: it binds its
// port once, however often the window asks.
extern std::atomic<bool> agent_server_started;

// The number the next identifier made by this process ends in; starts at 1.
extern std::atomic<std::uint64_t> next_identifier_number;

}  // namespace orvik
