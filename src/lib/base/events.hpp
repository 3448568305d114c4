#pragma once

// The events the core and the shell send to the page, and the one shape of
// the function that sends them.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvik {

// Delivers a named event with its payload to the window; callable from any
// thread (the shell brings it to its own). Empty where there is no window.
using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// The configuration file changed under the page (payload null): it loads again.
inline constexpr const char* kConfigUpdatedEvent = "orvik-config-updated";
// Another writer left a file that does not read as a configuration:
// {code, message}. The page says so and keeps the board as it was.
inline constexpr const char* kConfigUnreadableEvent = "orvik://config-unreadable";
// A repository search's progress: {scanId, progress, folders, found}.
inline constexpr const char* kRepoScanEvent = "orvik://repo-scan";
// A run started, ended, was asked to stop or was forgotten: {run, forgotten}.
inline constexpr const char* kRunChangedEvent = "orvik://run-changed";
// A run printed something the page has not been told of: {runId, total}. Told
// once until the page reads the run's output again.
inline constexpr const char* kRunOutputEvent = "orvik://run-output";
// The window was asked to close while runs are alive: {running}. The page asks
// the user once and answers with the service app.answerQuit.
inline constexpr const char* kQuitRequestedEvent = "orvik://quit-requested";
// Files and folders dropped on the window: {paths}.
inline constexpr const char* kFileDropEvent = "orvik://file-drop";

}  // namespace orvik
