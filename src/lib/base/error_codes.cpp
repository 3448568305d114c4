/*
 * Turns an entry of the error table into an Error that carries its message, code and detail. The
 * text is filled by copying it piece by piece into a new string, and a failure from below goes
 * through the same filling only when it has no code yet.
 */
#include "lib/base/error_codes.hpp"

#include <string>

namespace orvik {

Error ErrorCode::with(std::string_view detail, std::string_view command,
                      std::string_view key) const {
    // One pass over the table's text: a detail that itself holds "{detail}"
    // (a folder may be called anything) is put in as it is.
    std::string message;
    message.reserve(text.size() + detail.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            message.append(text.substr(at));
            break;
        }
        message.append(text.substr(at, open - at));
        const std::size_t close = text.find('}', open);
        const std::string_view name = close == std::string_view::npos
                                          ? std::string_view()
                                          : text.substr(open + 1, close - open - 1);
        if (name == "detail") {
            message.append(detail);
        } else if (name == "command") {
            message.append(command);
        } else if (name == "key") {
            message.append(key);
        } else {
            // Reached for an unknown name and for a brace that is never closed, whose name is left
            // empty. Only the brace is copied and the scan goes on right after it, so "{x}" comes
            // out as written.
            message += '{';
            at = open + 1;
            continue;
        }
        at = close + 1;
    }
    return Error{std::move(message), std::string(code), std::string(detail)};
}

Error ErrorCode::tag(const Error& failure) const {
    if (!failure.code.empty()) return failure;
    return with(failure.message);
}

}  // namespace orvik
