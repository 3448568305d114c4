#pragma once

// The configuration as text and as JSON trees, both written by the record
// layout (layout.hpp): the file's form and the page's form.

#include <nlohmann/json.hpp>
#include <string>

#include "lib/config/records.hpp"

namespace orvik {

// The written form: record key order, two-space indentation, no final
// newline; unknown members after the known ones of their record.
std::string write_app_config(const AppConfig& config);
// The page's form: the same keys compact, without unknown members.
std::string write_app_config_for_page(const AppConfig& config);

// The same record as a JSON value with keys in record order.
nlohmann::ordered_json to_json(const AppConfig& config);
nlohmann::ordered_json to_json(const Project& project);
nlohmann::ordered_json to_json(const TerminalConfig& terminal);

}  // namespace orvik
