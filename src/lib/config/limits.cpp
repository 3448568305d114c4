/*
 * Checks the texts of a configuration against fixed size limits and describes the first one that
 * breaks them. A single checker is handed through the whole catalogue in a set order, and once it
 * holds a problem the remaining checks do nothing. The messages join a location to a phrase from
 * text_problem, so that function can also serve a caller with one text to check. Nothing is
 * changed or shortened; an empty answer means that all the checks passed.
 */
#include "lib/config/limits.hpp"

namespace orvik::limits {

// Counts code points in UTF-8 text: "é" is two bytes, C3 and A9, and the second is skipped, giving
// 1. A letter followed by a separate combining accent counts as 2. The text is not validated, so
// for malformed bytes the result is just the number of bytes that are not continuations.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Every byte but a continuation byte (10xxxxxx) starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The answer is a phrase without a subject, for the caller to put a name before. A text exactly at
// its limit passes. Names and descriptions are measured in characters, so accented or non-Latin
// text gets the same allowance as plain Latin; paths and commands are measured in bytes.
std::optional<std::string> text_problem(std::string_view text, TextKind kind) {
    // Looked for first and for all kinds, since code that takes a C string would stop at the NUL
    // and see a shorter text than the one stored.
    if (text.find('\0') != std::string_view::npos) return "holds a NUL character";
    switch (kind) {
        case TextKind::Name:
            if (character_count(text) > kNameCharacters) {
                return "is longer than " + std::to_string(kNameCharacters) + " characters";
            }
            break;
        case TextKind::Description:
            if (character_count(text) > kDescriptionCharacters) {
                return "is longer than " + std::to_string(kDescriptionCharacters) + " characters";
            }
            break;
        case TextKind::Path:
            if (text.size() > kPathBytes) {
                return "is longer than " + std::to_string(kPathBytes) + " bytes";
            }
            break;
        case TextKind::Command:
            if (text.size() > kCommandBytes) {
                return "is longer than " + std::to_string(kCommandBytes) + " bytes";
            }
            break;
    }
    return std::nullopt;
}

namespace {

// Collects the first problem; every later check is skipped once there is one.
class Checker {
public:
    // A problem reads, for example, "editors[1].args[0] holds a NUL character". The early return
    // keeps the first one from being overwritten.
    void text(const std::string& where, std::string_view value, TextKind kind) {
        if (problem_) return;
        if (auto found = text_problem(value, kind)) problem_ = where + " " + *found;
    }
    // Any other stored text: no NUL, and no longer than a command.
    void plain(const std::string& where, std::string_view value) {
        text(where, value, TextKind::Command);
    }
    // An absent value has nothing to measure and passes.
    void optional(const std::string& where, const std::optional<std::string>& value) {
        if (value) plain(where, *value);
    }
    // A size equal to the limit is allowed: with a limit of 10, ten entries pass and the eleventh
    // is the problem.
    void count(const std::string& where, std::size_t size, std::size_t most, const char* what) {
        if (problem_ || size <= most) return;
        problem_ = where + " holds more than " + std::to_string(most) + " " + what;
    }
    // Moves the result out, so it can be called just on a checker that is being given up, as the
    // std::move at the end of catalogue_problem shows.
    std::optional<std::string> problem() && { return std::move(problem_); }

private:
    std::optional<std::string> problem_;
};

// Indexes count from zero, as in the JSON array: the third project is "projects[2]".
std::string at(const char* list, std::size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

}  // namespace

// The order of the checks decides which problem is reported when there are several: projects come
// first, then categories, editors, terminals and the single settings. A new text field needs a
// line here, as nothing derives these checks from the record layout.
std::optional<std::string> catalogue_problem(const AppConfig& config) {
    Checker check;
    for (std::size_t i = 0; i < config.projects.size(); ++i) {
        const Project& project = config.projects[i];
        const std::string where = at("projects", i);
        check.plain(where + ".id", project.id);
        check.text(where + ".title", project.title, TextKind::Name);
        check.text(where + ".description", project.description, TextKind::Description);
        check.text(where + ".path", project.path, TextKind::Path);
        check.plain(where + ".url", project.url);
        check.optional(where + ".icon", project.icon);
        check.optional(where + ".iconColor", project.icon_color);
        check.optional(where + ".editorId", project.editor_id);
        check.optional(where + ".categoryId", project.category_id);
        check.optional(where + ".defaultPresetId", project.default_preset_id);
        // Comes before the loop over the presets, so an excess of them is reported ahead of a
        // fault in any one.
        check.count(where + ".launchPresets", project.presets.size(), kPresetsPerProject,
                    "launch presets");
        for (std::size_t p = 0; p < project.presets.size(); ++p) {
            const LaunchPreset& preset = project.presets[p];
            const std::string in = where + "." + at("launchPresets", p);
            check.plain(in + ".id", preset.id);
            check.text(in + ".name", preset.name, TextKind::Name);
            check.text(in + ".command", preset.command, TextKind::Command);
        }
    }
    for (std::size_t i = 0; i < config.categories.size(); ++i) {
        const std::string where = at("categories", i);
        check.plain(where + ".id", config.categories[i].id);
        check.text(where + ".name", config.categories[i].name, TextKind::Name);
    }
    for (std::size_t i = 0; i < config.editors.size(); ++i) {
        const EditorPreset& editor = config.editors[i];
        const std::string where = at("editors", i);
        check.plain(where + ".id", editor.id);
        check.text(where + ".name", editor.name, TextKind::Name);
        check.text(where + ".command", editor.command, TextKind::Command);
        // The command limit applies to each argument by itself, not to their joined length.
        for (std::size_t a = 0; a < editor.args.size(); ++a) {
            check.plain(where + "." + at("args", a), editor.args[a]);
        }
    }
    for (std::size_t i = 0; i < config.terminals.size(); ++i) {
        const TerminalPreset& terminal = config.terminals[i];
        const std::string where = at("terminals", i);
        check.plain(where + ".id", terminal.id);
        check.text(where + ".name", terminal.name, TextKind::Name);
        check.plain(where + ".kind", terminal.kind);
        check.text(where + ".command", terminal.command, TextKind::Command);
    }
    check.optional("defaultEditorId", config.default_editor_id);
    check.optional("defaultTerminalId", config.default_terminal_id);
    // The temporary string from value_or lives until the call returns, which is long enough for
    // the view: the checker keeps its own message and not the text it was given.
    check.text("projectTemplatesFolder", config.project_templates_folder.value_or(""),
               TextKind::Path);
    check.plain("appearance.themeColor", config.appearance.theme_color);
    check.plain("appearance.interfaceFont", config.appearance.interface_font);
    check.plain("appearance.colorMode", config.appearance.color_mode);
    check.plain("appearance.language", config.appearance.language);
    check.plain("terminal.kind", config.terminal.kind);
    check.text("terminal.command", config.terminal.command, TextKind::Command);
    return std::move(check).problem();
}

}  // namespace orvik::limits
