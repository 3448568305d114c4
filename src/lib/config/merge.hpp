#pragma once

// Merging a whole document saved by the page with a file that changed since
// the page last saw it.

#include "lib/config/records.hpp"

namespace orvik {

// The page's changes relative to `base` (the document it last got or saved)
// applied onto `current` (the file now):
// - projects and categories are matched by id: one added, removed or changed
//   by either side is added, removed or changed; one both sides changed (or
//   the page changed and the other side removed) takes the page's version;
// - their order is the page's for the records it has, followed by the
//   records only the other side added, in the other side's order;
// - every other field (editors, terminals, default ids, the terminal setting,
//   appearance) is the page's where the page changed it, else the file's.
// Unknown members come from `current`, for the records that remain.
// `overridden`, when given, receives the ids of the projects both sides
// changed, whose page version replaced the other writer's.
AppConfig merge_page_changes(const AppConfig& base, const AppConfig& page, const AppConfig& current,
                             std::vector<std::string>* overridden = nullptr);

}  // namespace orvik
