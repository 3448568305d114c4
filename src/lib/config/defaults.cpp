/*
 * Builds the default records from the constants in the header, in two layers: missing_key_defaults
 * fills categories, terminals, terminal and appearance, and default_app_config adds the default
 * terminal to that. Projects and editors stay empty in both.
 */
#include "lib/config/defaults.hpp"

#include "lib/config/records.hpp"

namespace orvik {

std::vector<ProjectCategory> default_categories() {
    return {{kFirstCategoryId, kFirstCategoryName}, {kSecondCategoryId, kSecondCategoryName}};
}

std::vector<TerminalPreset> default_terminals() {
    return {{kSystemTerminalId, kSystemTerminalName, kSystemTerminalKind, ""}};
}

std::string default_color_mode() { return kDefaultColorMode; }
std::string default_interface_language() { return kDefaultLanguage; }

TerminalConfig default_terminal_config() { return {kSystemTerminalKind, ""}; }

AppearanceConfig default_appearance() {
    return AppearanceConfig{kDefaultThemeColor, kDefaultInterfaceFont, default_color_mode(),
                            default_interface_language()};
}

AppConfig missing_key_defaults() {
    AppConfig config;
    config.categories = default_categories();
    config.terminals = default_terminals();
    config.terminal = default_terminal_config();
    config.appearance = default_appearance();
    return config;
}

AppConfig default_app_config() {
    AppConfig config = missing_key_defaults();
    // This id is the one default_terminals gives its single preset, so the default refers to a
    // terminal that is in the list.
    config.default_terminal_id = kSystemTerminalId;
    return config;
}

}  // namespace orvik
