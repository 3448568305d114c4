/*
 * Rebuilds a configuration's table of unknown members from another table by looking up the id of
 * each record the configuration now holds, so entries of removed or renamed ids fall away.
 */
#include "lib/config/records.hpp"

namespace orvik {

namespace {

// Keeps the entries of `from` whose id is among `ids`.
template <typename Records>
std::map<std::string, UnknownMembers, std::less<>> kept_for(
    const std::map<std::string, UnknownMembers, std::less<>>& from, const Records& records) {
    std::map<std::string, UnknownMembers, std::less<>> out;
    if (from.empty()) return out;
    for (const auto& record : records) {
        const auto found = from.find(record.id);
        // With a duplicate id the second emplace changes nothing.
        if (found != from.end()) out.emplace(found->first, found->second);
    }
    return out;
}

}  // namespace

void carry_unknown_members(AppConfig& config, const UnknownMemberTable& source) {
    UnknownMemberTable carried;
    // These three have no id to match, so they are copied whole.
    carried.root = source.root;
    carried.terminal = source.terminal;
    carried.appearance = source.appearance;
    carried.projects = kept_for(source.projects, config.projects);
    carried.categories = kept_for(source.categories, config.categories);
    carried.editors = kept_for(source.editors, config.editors);
    carried.terminals = kept_for(source.terminals, config.terminals);
    // Keys pair both ids, so preset "a" of project "p" never receives what belongs to "a" of "q".
    if (!source.presets.empty()) {
        for (const auto& project : config.projects) {
            for (const auto& preset : project.presets) {
                const auto found = source.presets.find({project.id, preset.id});
                if (found != source.presets.end()) carried.presets.emplace(*found);
            }
        }
    }
    // Replaces the old table without merging; coming last, it lets `source` be `config.unknown`
    // itself.
    config.unknown = std::move(carried);
}

}  // namespace orvik
