/*
 * Pairs the configuration path lookup with the caller's emitter.
 */
#include "mcp/app_handle.hpp"

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"

namespace orvik::mcp {

AppHandle default_app_handle(EventEmitter emit) {
    // The path is resolved at each call, not here.
    return AppHandle{[] { return orvik::config_path(); }, std::move(emit)};
}

}  // namespace orvik::mcp
