#pragma once

// How much the catalogue takes in one value, declared once: the agent tools
// refuse more with a text that names the argument, and the page's dialog
// shows the same rules. A NUL character is refused in every stored text: it
// cannot travel into a launch script, a process argument or most programs
// that read the file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/config/records.hpp"

namespace orvik::limits {

// Project titles, category names and launch preset names, in characters
// (Unicode code points).
inline constexpr std::size_t kNameCharacters = 500;
// Project descriptions, in characters.
inline constexpr std::size_t kDescriptionCharacters = 10'000;
// Project folder paths, in bytes: the longest path the system takes.
inline constexpr std::size_t kPathBytes = 4096;
// One launch preset's command, in bytes.
inline constexpr std::size_t kCommandBytes = 64 * 1024;
// Launch presets of one project.
inline constexpr std::size_t kPresetsPerProject = 200;

// Which of the limits above a text is held to.
enum class TextKind { Name, Description, Path, Command };

// The number of characters (code points) of UTF-8 text.
std::size_t character_count(std::string_view text);

// Nothing when `text` keeps to its kind's limit and holds no NUL; otherwise
// what is wrong with it, in words that follow its name: "is longer than 500
// characters", "holds a NUL character".
std::optional<std::string> text_problem(std::string_view text, TextKind kind);

// Nothing when every text of the catalogue keeps to its limit, holds no NUL
// and no project has more presets than allowed; otherwise the first that
// does not, named by where it is: "projects[2].title is longer than 500
// characters". What the page saves is held to it as the tools' arguments are.
std::optional<std::string> catalogue_problem(const AppConfig& config);

}  // namespace orvik::limits
