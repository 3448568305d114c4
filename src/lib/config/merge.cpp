/*
 * Three-way merge in which the base tells who changed what. Projects and categories are merged
 * record by record in merge_records, while the other fields are taken whole by pick. Unknown
 * members are carried over last, once the merged records are settled.
 */
#include "lib/config/merge.hpp"

#include <string_view>
#include <unordered_set>

#include "lib/config/catalogue.hpp"

namespace orvik {
namespace {

template <typename Records>
Records merge_records(const Records& base, const Records& page, const Records& current,
                      std::vector<std::string>* overridden = nullptr) {
    const auto base_ids = records_by_id(base);
    const auto current_ids = records_by_id(current);
    // Holds views into the ids of `page` and `current`, which outlive it.
    std::unordered_set<std::string_view> page_ids;
    page_ids.reserve(page.size());

    Records merged;
    merged.reserve(page.size() + current.size());
    for (const auto& mine : page) {
        const bool first = page_ids.insert(mine.id).second;
        const auto in_base = base_ids.find(mine.id);
        // A repeated id within the page counts as changed, so the repeat is kept as the page has
        // it.
        const bool page_changed =
            !first || in_base == base_ids.end() || !(*in_base->second == mine);
        if (page_changed) {
            if (overridden && first && in_base != base_ids.end()) {
                const auto theirs = current_ids.find(mine.id);
                // Removal by the other side counts as a change too. An id missing from the base is
                // not reported, even if both sides added it.
                const bool they_changed =
                    theirs == current_ids.end() || !(*theirs->second == *in_base->second);
                if (they_changed) overridden->push_back(mine.id);
            }
            merged.push_back(mine);
            continue;
        }
        // Untouched by the page: the file's version, or gone if the file dropped it.
        if (const auto theirs = current_ids.find(mine.id); theirs != current_ids.end()) {
            merged.push_back(*theirs->second);
        }
    }
    // Records the other side added: in neither the page nor its base.
    for (const auto& theirs : current) {
        // An id in the base but not in the page was removed by the page and stays out, even if the
        // file changed it: base a, b with page a and file a, b, c gives a, c.
        if (page_ids.count(theirs.id) || base_ids.count(theirs.id)) continue;
        merged.push_back(theirs);
        // A repeated id in the file is then added once.
        page_ids.insert(theirs.id);
    }
    return merged;
}

template <typename Field>
const Field& pick(const Field& base, const Field& page, const Field& current) {
    // Lists passed here are not merged by element: if both sides changed the editors, the page's
    // whole list wins and the file's additions are dropped.
    return page == base ? current : page;
}

}  // namespace

AppConfig merge_page_changes(const AppConfig& base, const AppConfig& page, const AppConfig& current,
                             std::vector<std::string>* overridden) {
    AppConfig merged;
    merged.projects = merge_records(base.projects, page.projects, current.projects, overridden);
    merged.categories = merge_records(base.categories, page.categories, current.categories);
    merged.editors = pick(base.editors, page.editors, current.editors);
    merged.default_editor_id =
        pick(base.default_editor_id, page.default_editor_id, current.default_editor_id);
    merged.terminals = pick(base.terminals, page.terminals, current.terminals);
    merged.default_terminal_id =
        pick(base.default_terminal_id, page.default_terminal_id, current.default_terminal_id);
    merged.terminal = pick(base.terminal, page.terminal, current.terminal);
    merged.appearance = pick(base.appearance, page.appearance, current.appearance);
    carry_unknown_members(merged, current.unknown);
    return merged;
}

}  // namespace orvik
