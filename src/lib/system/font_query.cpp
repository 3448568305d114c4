#include "lib/system/font_query.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "lib/base/text.hpp"

namespace orvik {

namespace {

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// The family names of one face, English first. fontconfig keeps FC_FAMILY
// and FC_FAMILYLANG side by side, one language per name.
std::vector<std::string> face_family_names(FcPattern* face) {
    std::vector<std::string> english;
    std::vector<std::string> others;
    for (int i = 0;; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(face, FC_FAMILY, i, &family) != FcResultMatch) break;
        FcChar8* language = nullptr;
        const bool is_english =
            FcPatternGetString(face, FC_FAMILYLANG, i, &language) == FcResultMatch &&
            FcStrCmpIgnoreCase(language, reinterpret_cast<const FcChar8*>("en")) == 0;
        (is_english ? english : others).emplace_back(reinterpret_cast<const char*>(family));
    }
    english.insert(english.end(), others.begin(), others.end());
    return english;
}

}  // namespace

std::vector<InstalledFontFamily> merge_font_families(
    const std::vector<std::vector<std::string>>& faces) {
    std::map<std::string, std::set<std::string>> families;
    for (const auto& face : faces) {
        std::vector<std::string> names;
        for (const auto& raw : face) {
            const std::string name(trim(raw));
            // Names with a leading full stop are hidden system families.
            if (name.empty() || name.front() == '.') continue;
            names.push_back(name);
        }
        if (names.empty()) continue;
        const auto ascii = std::find_if(names.begin(), names.end(), is_ascii);
        const std::string& primary = ascii != names.end() ? *ascii : names.front();
        auto& aliases = families[primary];
        for (const auto& name : names) {
            if (name != primary) aliases.insert(name);
        }
    }
    // std::string compares as unsigned bytes, so the map is in UTF-8 byte order.
    std::vector<InstalledFontFamily> out;
    out.reserve(families.size());
    for (auto& [family, aliases] : families) {
        out.push_back({family, std::vector<std::string>(aliases.begin(), aliases.end())});
    }
    return out;
}

Result<std::vector<InstalledFontFamily>> list_installed_font_families() {
    // A configuration of our own, not the library's shared current one: each
    // call sees the fonts installed now, and calls on several threads do not
    // touch each other.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config) return fail("fontconfig could not load its configuration");
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
    if (!pattern || !objects) return fail("out of memory");
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()));
    if (!fonts) return fail("fontconfig could not list the fonts");

    std::vector<std::vector<std::string>> faces;
    faces.reserve(static_cast<std::size_t>(fonts->nfont));
    for (int i = 0; i < fonts->nfont; ++i) faces.push_back(face_family_names(fonts->fonts[i]));
    return merge_font_families(faces);
}

nlohmann::ordered_json to_json(const InstalledFontFamily& family) {
    return nlohmann::ordered_json{{"family", family.family}, {"aliases", family.aliases}};
}

}  // namespace orvik
