#pragma once

#include <nlohmann/json.hpp>

namespace orvik::mcp {

// The eleven tool entries offered by "tools/list", built afresh each time.
nlohmann::json tools();

}  // namespace orvik::mcp
