#pragma once

// Where the configuration lives: the per-user folder named after the
// application's identifier, and orvik.json inside it.

#include <string>

#include "lib/base/result.hpp"

namespace orvik {

inline constexpr const char* kApplicationIdentifier = "app.orvik.launcher";
inline constexpr const char* kConfigFileName = "orvik.json";

// $XDG_CONFIG_HOME/app.orvik.launcher, else $HOME/.config/app.orvik.launcher;
// created with its parents.
Result<std::string> config_directory();
// The full path of orvik.json inside config_directory().
Result<std::string> config_path();

}  // namespace orvik
