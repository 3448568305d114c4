#include "mcp/tool_views.hpp"

#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "lib/base/json_builder.hpp"
#include "lib/base/json_writer.hpp"
#include "lib/config/catalogue.hpp"
#include "lib/config/defaults.hpp"

namespace orvik::mcp {

using nlohmann::json;

namespace {

// The views, each declared once and walked into either a tree (JsonBuilder)
// or text (JsonWriter). Keys come in ascending order, the order of the
// tree's own dump, so that both give the same bytes.

template <typename Out>
void write_editor(Out& out, const EditorPreset& editor) {
    out.begin_object();
    out.key("args");
    out.string_list(editor.args);
    out.key("command");
    out.string(editor.command);
    out.key("id");
    out.string(editor.id);
    out.key("name");
    out.string(editor.name);
    out.end_object();
}

template <typename Out>
void write_category_ref(Out& out, const ProjectCategory* category) {
    out.begin_object();
    out.key("id");
    if (category) {
        out.string(category->id);
    } else {
        out.null();
    }
    out.key("name");
    out.string(category ? std::string_view(category->name) : kUncategorizedName);
    out.end_object();
}

// The texts of values that many projects of one list share (their category,
// their editor), made once and copied after: in a long list they are most
// of what is written. A text holds for one layout of the list only.
class SharedValueTexts {
public:
    template <typename Write>
    void write(JsonWriter& out, const void* value, const Write& write_value) {
        auto [at, made] = texts_.try_emplace(value);
        if (made) {
            JsonWriter writer = out.like_here(at->second);
            write_value(writer);
        }
        out.written_value(at->second);
    }
    // Another layout follows.
    void clear() { texts_.clear(); }

private:
    std::unordered_map<const void*, std::string> texts_;
};

struct SharedTexts {
    SharedValueTexts categories;
    SharedValueTexts editors;
    void clear() {
        categories.clear();
        editors.clear();
    }
};

// A value shared between projects, through `texts` where the text is kept.
template <typename Out, typename Write>
void write_shared(Out& out, SharedValueTexts* texts, const void* value, const Write& write_value) {
    if constexpr (std::is_same_v<Out, JsonWriter>) {
        if (texts) {
            texts->write(out, value, write_value);
            return;
        }
    }
    write_value(out);
}

// {category: {id, name}, commands: [{command, name}], editor, id, name, path}
template <typename Out>
void write_project_summary(Out& out, const AppConfig& config, const Project& project,
                           SharedTexts* shared = nullptr) {
    out.begin_object();
    out.key("category");
    const ProjectCategory* category = category_of(config, project);
    write_shared(out, shared ? &shared->categories : nullptr, category,
                 [category](auto& writer) { write_category_ref(writer, category); });
    out.key("commands");
    out.begin_array();
    for (const auto& preset : project.presets) {
        out.begin_object();
        out.key("command");
        out.string(preset.command);
        out.key("name");
        out.string(preset.name);
        out.end_object();
    }
    out.end_array();
    out.key("editor");
    if (const EditorPreset* editor = effective_editor(config, project)) {
        write_shared(out, shared ? &shared->editors : nullptr, editor,
                     [editor](auto& writer) { write_editor(writer, *editor); });
    } else {
        out.null();
    }
    out.key("id");
    out.string(project.id);
    out.key("name");
    out.string(project.title);
    out.key("path");
    out.string(project.path);
    out.end_object();
}

}  // namespace

json editor_view(const EditorPreset& editor) {
    JsonBuilder tree;
    write_editor(tree, editor);
    return tree.take();
}

json project_summary(const AppConfig& config, const Project& project) {
    JsonBuilder tree;
    write_project_summary(tree, config, project);
    return tree.take();
}

json project_detail(const AppConfig& config, const Project& project) {
    json detail = project_summary(config, project);
    detail["description"] = project.description;
    return detail;
}

json category_detail(const AppConfig& config, const ProjectCategory& category) {
    return {{"id", category.id},
            {"name", category.name},
            {"projectCount", project_count(config, category.id)}};
}

namespace {

// Pieces of about this size: large enough that making one costs little
// beside sending it, small enough that a connection sends its first bytes
// at once and the loop turns between pieces.
constexpr std::size_t kPieceBytes = 256 * 1024;

class ListProjectsPieces {
public:
    ListProjectsPieces(std::shared_ptr<const AppConfig> config, std::string id_text)
        : config_(std::move(config)), id_text_(std::move(id_text)) {}

    bool next(std::string& piece) {
        if (stage_ == Stage::Done) return false;
        buffer_.clear();
        buffer_.reserve(kPieceBytes + 4096);
        while (stage_ != Stage::Done && buffer_.size() < kPieceBytes) step();
        piece.swap(buffer_);
        return true;
    }

private:
    enum class Stage { Start, Indented, Compact, Done };

    // Moves on by one project, or over the text between the lists.
    void step() {
        const auto& projects = config_->projects;
        switch (stage_) {
            case Stage::Start:
                buffer_ += "{\"id\":";
                buffer_ += id_text_;
                buffer_ += ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"";
                writer_.emplace(buffer_, true, JsonWriter::InsideString{});
                open_list();
                stage_ = Stage::Indented;
                return;
            case Stage::Indented:
                if (at_ < projects.size()) {
                    write_project_summary(*writer_, *config_, projects[at_++], &shared_);
                    return;
                }
                close_list();
                buffer_ += "\",\"type\":\"text\"}],\"isError\":false,\"structuredContent\":";
                writer_.emplace(buffer_, false);
                shared_.clear();
                open_list();
                at_ = 0;
                stage_ = Stage::Compact;
                return;
            case Stage::Compact:
                if (at_ < projects.size()) {
                    write_project_summary(*writer_, *config_, projects[at_++], &shared_);
                    return;
                }
                close_list();
                buffer_ += "}}";
                writer_.reset();
                stage_ = Stage::Done;
                return;
            case Stage::Done:
                return;
        }
    }

    void open_list() {
        writer_->begin_object();
        writer_->key("projects");
        writer_->begin_array();
    }
    void close_list() {
        writer_->end_array();
        writer_->end_object();
    }

    std::shared_ptr<const AppConfig> config_;
    std::string id_text_;
    Stage stage_ = Stage::Start;
    std::size_t at_ = 0;
    // Writes into buffer_, which each piece is swapped out of.
    std::string buffer_;
    std::optional<JsonWriter> writer_;
    SharedTexts shared_;
};

}  // namespace

AnswerPieces list_projects_pieces(std::shared_ptr<const AppConfig> config, std::string id_text) {
    auto pieces = std::make_shared<ListProjectsPieces>(std::move(config), std::move(id_text));
    return [pieces](std::string& piece) { return pieces->next(piece); };
}

std::string whole_answer(const AnswerPieces& pieces) {
    std::string out;
    std::string piece;
    while (pieces(piece)) out += piece;
    return out;
}

}  // namespace orvik::mcp
