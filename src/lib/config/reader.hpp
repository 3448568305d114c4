#pragma once

// The strict reader of configuration text and of configuration values the
// page sends: the first problem in document order is reported, with its
// place in the text, in the wording users of our files see everywhere.

#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/base/result.hpp"
#include "lib/config/records.hpp"

namespace orvik {

// Reads configuration text strictly; failures carry " at line L column C".
// Unknown members are kept in `unknown`.
Result<AppConfig> read_app_config(std::string_view text);
// Reads an already parsed value (a command argument); failures carry no position.
Result<AppConfig> read_app_config_value(const nlohmann::json& value);
Result<TerminalConfig> read_terminal_config_value(const nlohmann::json& value);

}  // namespace orvik
