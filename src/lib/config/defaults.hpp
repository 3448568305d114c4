#pragma once

// Every name and value the core gives a configuration of its own accord, in
// one place: the document a new user starts with, what a missing key reads
// as, and the names a record gets when none was given. The interface's
// fall-backs are meant to match these.

#include <string>
#include <vector>

namespace orvik {

struct AppConfig;
struct AppearanceConfig;
struct ProjectCategory;
struct TerminalConfig;
struct TerminalPreset;

// The built-in terminal: its preset's id and name, and the kind of terminal
// setting that starts whichever known terminal program is installed.
inline constexpr const char* kSystemTerminalId = "system";
inline constexpr const char* kSystemTerminalName = "系统默认终端";
inline constexpr const char* kSystemTerminalKind = "system";

// The categories of a new catalogue.
inline constexpr const char* kFirstCategoryId = "category-1";
inline constexpr const char* kFirstCategoryName = "分类 1";
inline constexpr const char* kSecondCategoryId = "category-2";
inline constexpr const char* kSecondCategoryName = "分类 2";
// What agents are shown as the category of a project without one.
inline constexpr const char* kUncategorizedName = "未分类";

// Appearance.
inline constexpr const char* kDefaultThemeColor = "blue";
inline constexpr const char* kDefaultInterfaceFont = "geist";
inline constexpr const char* kDefaultColorMode = "light";
inline constexpr const char* kDefaultLanguage = "zh-CN";

// Projects made by agents: the title when no name can be found, and the
// launch presets when none or unnamed ones are given.
inline constexpr const char* kUntitledProjectTitle = "Untitled Project";
inline constexpr const char* kFirstPresetName = "Start";
inline constexpr const char* kLaterPresetName = "Command";
inline constexpr const char* kDefaultPresetCommand = "./start.sh";

std::vector<ProjectCategory> default_categories();
std::string default_color_mode();
std::string default_interface_language();
std::vector<TerminalPreset> default_terminals();
// The terminal setting taken when the "terminal" key is missing altogether.
TerminalConfig default_terminal_config();
AppearanceConfig default_appearance();
// The document used when no configuration file exists yet.
AppConfig default_app_config();
// What a document reads as before its keys are read: the default document,
// except that a missing defaultTerminalId means no default terminal.
AppConfig missing_key_defaults();

}  // namespace orvik
