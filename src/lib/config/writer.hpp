#pragma once

// The configuration as text and as JSON trees, both written by the record
// layout (layout.hpp): the file's form and the page's form.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/config/records.hpp"

namespace orvik {

// The written form: record key order, two-space indentation, no final
// newline; unknown members after the known ones of their record.
std::string write_app_config(const AppConfig& config);
// The page's form: the same keys compact, without unknown members.
std::string write_app_config_for_page(const AppConfig& config);

// The written form in pieces, for a write that gathers them: each run of
// projects (see RecordList) is written as the text it remembers from an
// earlier write where it can be, and a run that changed is written afresh
// into one buffer for the whole write, from its records' remembered texts
// and the changed records, and remembered for the next. Runs that lie one
// after the other in one buffer are written as one piece, so that writing
// a large catalogue again costs little more than the write itself. Joined,
// the pieces are exactly write_app_config's text.
struct ConfigPieces {
    // The text around the projects, and each run of projects' text with the
    // offset in the frame where it goes, in order.
    std::string frame;
    std::vector<std::pair<std::size_t, WrittenText>> projects;

    // The pieces in order, pointing into this; neighbours that lie one
    // after the other in memory, as the frame separates them, are one.
    std::vector<std::string_view> views() const;
    std::size_t size() const;
    std::string joined() const;
};
ConfigPieces write_app_config_pieces(const AppConfig& config);

// The same record as a JSON value with keys in record order.
nlohmann::ordered_json to_json(const AppConfig& config);
nlohmann::ordered_json to_json(const Project& project);
nlohmann::ordered_json to_json(const TerminalConfig& terminal);

}  // namespace orvik
