#include "lib/config/writer.hpp"

#include <algorithm>

#include "lib/base/json_writer.hpp"
#include "lib/config/layout.hpp"

namespace orvik {

using nlohmann::ordered_json;

namespace {

using layout::Keeps;
using layout::Kind;
using layout::Shape;

// Members of the kinds that are written only when true or set.
bool written(const Shape& shape, const void* target) {
    // The casts hold only because the shape describes what `target` points to. A false flag or an
    // unset SetString loses its key altogether, while an empty OptionalString keeps its key and is
    // written as null.
    switch (shape.kind) {
        case Kind::Flag:
            return *static_cast<const bool*>(target);
        case Kind::SetString:
            return static_cast<const std::optional<std::string>*>(target)->has_value();
        default:
            return true;
    }
}

// A value as a tree, keys in record order.
ordered_json tree_of(const Shape& shape, const void* target) {
    switch (shape.kind) {
        case Kind::String:
            return *static_cast<const std::string*>(target);
        case Kind::OptionalString:
        case Kind::SetString: {
            const auto& text = *static_cast<const std::optional<std::string>*>(target);
            return text ? ordered_json(*text) : ordered_json(nullptr);
        }
        case Kind::Flag:
            return *static_cast<const bool*>(target);
        case Kind::List: {
            ordered_json out = ordered_json::array();
            const std::size_t n = shape.count(target);
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(tree_of(*shape.element, shape.at(target, i)));
            return out;
        }
        case Kind::Record: {
            ordered_json out = ordered_json::object();
            for (const auto& field : *shape.fields) {
                const void* value = field.locate_const(target);
                // Indexing an ordered_json with a new key appends it, so the members keep the
                // order of the layout's fields.
                if (written(*field.shape, value)) out[field.key] = tree_of(*field.shape, value);
            }
            return out;
        }
    }
    return nullptr;
}

// The pointer returned leads into the table, so it holds only while that entry stays in place;
// null means nothing is kept for the id.
const UnknownMembers* unknown_in(const std::map<std::string, UnknownMembers, std::less<>>& table,
                                 const std::string& id) {
    if (table.empty()) return nullptr;
    const auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

// The unknown members kept for this record, if any; `project_id` is the id
// of the project a launch preset belongs to.
const UnknownMembers* unknown_for(const Shape& shape, const void* target,
                                  const UnknownMemberTable& table, const std::string* project_id) {
    switch (shape.keeps) {
        case Keeps::Nothing:
            return nullptr;
        case Keeps::Root:
            return &table.root;
        case Keeps::TerminalSettings:
            return &table.terminal;
        case Keeps::Appearance:
            return &table.appearance;
        case Keeps::Project:
            return unknown_in(table.projects, static_cast<const Project*>(target)->id);
        case Keeps::Preset: {
            // Presets are looked up by project id and preset id together, so presets with the same
            // id in two projects keep their members apart. Without a project id there is no key to
            // look up.
            if (table.presets.empty() || !project_id) return nullptr;
            const auto found =
                table.presets.find({*project_id, static_cast<const LaunchPreset*>(target)->id});
            return found == table.presets.end() ? nullptr : &found->second;
        }
        case Keeps::Category:
            return unknown_in(table.categories, static_cast<const ProjectCategory*>(target)->id);
        case Keeps::Editor:
            return unknown_in(table.editors, static_cast<const EditorPreset*>(target)->id);
        case Keeps::Terminal:
            return unknown_in(table.terminals, static_cast<const TerminalPreset*>(target)->id);
    }
    return nullptr;
}

// Whether the table keeps unknown members for the project or its presets.
bool keeps_unknown_of(const UnknownMemberTable* table, const std::string& project_id) {
    if (!table) return false;
    if (table->projects.count(project_id)) return true;
    // Pairs sort by project id first and the empty string sorts before any other, so this lands on
    // the project's first preset if it has one. With keys {"a","x"} and {"b","y"}, asking for "b"
    // lands on the second and matches; asking for "aa" lands there too, and the comparison of ids
    // below turns it down.
    const auto preset = table->presets.lower_bound({project_id, std::string()});
    return preset != table->presets.end() && preset->first.first == project_id;
}

// Declared ahead because place_projects and write_value call each other.
void write_value(JsonWriter& w, const Shape& shape, const void* target,
                 const UnknownMemberTable* table, const std::string* project_id,
                 ConfigPieces* pieces);

// Texts written afresh by one write, and the views into them that records
// and runs remember: a view keeps the whole buffer alive.
struct WrittenBuffer {
    std::string bytes;
    std::vector<std::string_view> views;
};

// The projects of a write in pieces: a run a piece, its text the one it
// remembers where it can be, else written now into the write's buffer.
void place_projects(JsonWriter& w, const RecordList<Project>& projects,
                    const UnknownMemberTable* table, ConfigPieces& pieces) {
    using List = RecordList<Project>;
    w.begin_array();
    const std::string separator = w.separator();
    // Unknown members come from the table, not the record, so a project
    // with any is written afresh each time and its text not remembered, nor
    // that of the run holding it.
    const bool any_unknown = table && (!table->projects.empty() || !table->presets.empty());
    const auto keeps_unknown = [&](std::size_t i) {
        return any_unknown && keeps_unknown_of(table, projects[i].id);
    };
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    struct PlacedRun {
        std::size_t run;
        std::size_t frame_at;
        WrittenText kept;  // its remembered text, or null when written now
        Span fresh;
        bool remember;  // false for a run holding a project with unknown members
    };
    struct FreshRecord {
        std::size_t index;
        Span span;
    };
    // First where each run goes in the frame, and which runs are written
    // as they were last time; then the others, into one buffer.
    std::vector<PlacedRun> placed;
    placed.reserve(projects.run_count());
    std::size_t fresh_records = 0;
    for (std::size_t run = 0; run < projects.run_count(); ++run) {
        const std::size_t first = List::run_begin(run);
        const std::size_t last = std::min(first + List::run_length(), projects.size());
        w.value_placed_here();
        bool run_keeps_unknown = false;
        for (std::size_t i = first; any_unknown && i < last; ++i) {
            run_keeps_unknown = run_keeps_unknown || keeps_unknown(i);
        }
        WrittenText kept = run_keeps_unknown ? nullptr : projects.run_text(run);
        if (!kept) fresh_records += last - first;
        placed.push_back({run, pieces.frame.size(), std::move(kept), {}, !run_keeps_unknown});
    }
    w.end_array();

    auto fresh = std::make_shared<WrittenBuffer>();
    fresh->bytes.reserve(fresh_records * 768);
    std::vector<FreshRecord> records;
    for (PlacedRun& run : placed) {
        if (run.kept) continue;
        const std::size_t first = List::run_begin(run.run);
        const std::size_t last = std::min(first + List::run_length(), projects.size());
        const bool run_keeps_unknown = !run.remember;
        run.fresh.begin = fresh->bytes.size();
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) fresh->bytes += separator;
            const bool own_unknown = run_keeps_unknown && keeps_unknown(i);
            const std::size_t at = fresh->bytes.size();
            const WrittenText text = own_unknown ? nullptr : projects.written_text(i);
            if (text) {
                fresh->bytes += *text;
            } else {
                // The projects list sits two containers deep: the document, the list.
                JsonWriter own(fresh->bytes, true, 2);
                write_value(own, layout::kProject, &projects[i], table, nullptr, nullptr);
            }
            if (!own_unknown) records.push_back({i, {at, fresh->bytes.size()}});
        }
        run.fresh.end = fresh->bytes.size();
        // A run written next follows this one as it does in the file, so
        // that both are written as one piece.
        fresh->bytes += separator;
    }

    // The buffer is whole now: it no longer moves, and views may point into it.
    if (fresh->bytes.capacity() > fresh->bytes.size() + fresh->bytes.size() / 4) {
        fresh->bytes.shrink_to_fit();
    }
    fresh->views.reserve(records.size() + placed.size());
    const auto view_of = [&](Span span) {
        fresh->views.emplace_back(fresh->bytes.data() + span.begin, span.end - span.begin);
        return WrittenText(fresh, &fresh->views.back());
    };
    for (const FreshRecord& record : records) {
        projects.remember_written_text(record.index, view_of(record.span));
    }
    for (PlacedRun& run : placed) {
        if (!run.kept) {
            run.kept = view_of(run.fresh);
            if (run.remember) projects.remember_run_text(run.run, run.kept);
        }
        pieces.projects.emplace_back(run.frame_at, std::move(run.kept));
    }
}

// Streams a value as text by the layout, with the kept unknown members
// after the known ones of their record (none when `table` is null). With
// `pieces`, the projects are put aside there rather than written.
void write_value(JsonWriter& w, const Shape& shape, const void* target,
                 const UnknownMemberTable* table, const std::string* project_id,
                 ConfigPieces* pieces) {
    switch (shape.kind) {
        case Kind::String:
            w.string(*static_cast<const std::string*>(target));
            return;
        case Kind::OptionalString:
        case Kind::SetString:
            w.optional(*static_cast<const std::optional<std::string>*>(target));
            return;
        case Kind::Flag:
            w.boolean(*static_cast<const bool*>(target));
            return;
        case Kind::List: {
            // Lists of projects are recognised by the address of their element shape, and the cast
            // relies on it; a copy of kProject would take the ordinary path below.
            if (pieces && shape.element == &layout::kProject) {
                place_projects(w, *static_cast<const RecordList<Project>*>(target), table, *pieces);
                return;
            }
            w.begin_array();
            const std::size_t n = shape.count(target);
            for (std::size_t i = 0; i < n; ++i) {
                write_value(w, *shape.element, shape.at(target, i), table, project_id, pieces);
            }
            w.end_array();
            return;
        }
        case Kind::Record: {
            // Set before the fields are walked, so that the presets inside can be looked up under
            // this project. Only this call's copy of the pointer changes, so the next record is
            // not affected.
            if (shape.keeps == Keeps::Project)
                project_id = &static_cast<const Project*>(target)->id;
            w.begin_object();
            for (const auto& field : *shape.fields) {
                const void* value = field.locate_const(target);
                if (!written(*field.shape, value)) continue;
                w.key(field.key);
                write_value(w, *field.shape, value, table, project_id, pieces);
            }
            if (table) {
                if (const UnknownMembers* members =
                        unknown_for(shape, target, *table, project_id)) {
                    for (const auto& [name, value] : *members) {
                        w.key(name);
                        w.value(value);
                    }
                }
            }
            w.end_object();
            return;
        }
    }
}

}  // namespace

// The trees never consult the table of unknown members, so those are absent from all three forms.
ordered_json to_json(const Project& project) { return tree_of(layout::kProject, &project); }

ordered_json to_json(const TerminalConfig& terminal) {
    return tree_of(layout::kTerminalConfig, &terminal);
}

ordered_json to_json(const AppConfig& config) { return tree_of(layout::kAppConfig, &config); }

namespace {

// Both forms come from here; `table` is null for the page's form.
std::string write_config_text(const AppConfig& config, bool indented,
                              const UnknownMemberTable* table) {
    // An empty table is treated as none, which spares a lookup for every record.
    if (table && table->empty()) table = nullptr;
    std::string out;
    // Only an estimate to avoid regrowth: ten projects indented reserve 1024 + 10 * 768 = 8704
    // bytes, and a longer text still fits by growing.
    out.reserve(1024 + config.projects.size() * (indented ? 768 : 512));
    JsonWriter w(out, indented);
    write_value(w, layout::kAppConfig, &config, table, nullptr, nullptr);
    return out;
}

}  // namespace

ConfigPieces write_app_config_pieces(const AppConfig& config) {
    const UnknownMemberTable* table = config.unknown.empty() ? nullptr : &config.unknown;
    ConfigPieces pieces;
    pieces.frame.reserve(4096);
    pieces.projects.reserve(config.projects.size());
    // The writer appends to the very string whose size place_projects records as offsets, so
    // nothing else may add to the frame during the walk.
    JsonWriter w(pieces.frame, true);
    write_value(w, layout::kAppConfig, &config, table, nullptr, &pieces);
    return pieces;
}

std::vector<std::string_view> ConfigPieces::views() const {
    const auto same_buffer = [](const WrittenText& a, const WrittenText& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    std::vector<std::string_view> out;
    out.reserve(projects.size() * 2 + 1);
    const std::string_view all = frame;
    std::size_t from = 0;
    const WrittenText* previous = nullptr;
    for (const auto& [at, text] : projects) {
        const std::string_view gap = all.substr(from, at - from);
        const std::string_view piece = *text;
        if (previous && same_buffer(*previous, text)) {
            // The previous piece, then this gap, then this piece, in one buffer?
            const std::string_view& last = out.back();
            const char* const after = last.data() + last.size();
            if (after + gap.size() == piece.data() && std::string_view(after, gap.size()) == gap) {
                out.back() = std::string_view(last.data(), last.size() + gap.size() + piece.size());
                previous = &text;
                from = at;
                continue;
            }
        }
        if (!gap.empty()) out.push_back(gap);
        out.push_back(piece);
        previous = &text;
        from = at;
    }
    out.push_back(all.substr(from));
    return out;
}

std::size_t ConfigPieces::size() const {
    std::size_t total = frame.size();
    for (const auto& project : projects) total += project.second->size();
    return total;
}

std::string ConfigPieces::joined() const {
    std::string out;
    // size() is the exact total of the views, so the appends below need no further allocation.
    out.reserve(size());
    for (const std::string_view piece : views()) out += piece;
    return out;
}

std::string write_app_config(const AppConfig& config) {
    return write_config_text(config, true, &config.unknown);
}

std::string write_app_config_for_page(const AppConfig& config) {
    return write_config_text(config, false, nullptr);
}

}  // namespace orvik
