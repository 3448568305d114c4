#pragma once

// What the agent server needs from the running program: where the
// configuration lives and how to tell the window that it changed.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/base/events.hpp"
#include "lib/base/result.hpp"

namespace orvik::mcp {

struct AppHandle {
    // Resolves the full path of orvik.json (creating its directory).
    std::function<Result<std::string>()> config_path;
    // Delivers a named event with its payload to the window. Called from
    // the agent server thread: the shell marshals it to its own thread.
    // Empty in headless mode, where events go nowhere.
    EventEmitter emit;
};

// The handle used by the program: the store's location resolver and the
// given event emitter (none for headless mode).
AppHandle default_app_handle(EventEmitter emit = {});

}  // namespace orvik::mcp
