/*
 * Turns the text of one MCP message or batch into the answer to send back. answer_message checks
 * the encoding, parse_message builds the tree through MessageBuilder, and answer_one sorts out and
 * answers each message. The builder and the parsing iterators share one count of consumed bytes,
 * which ties parser events to places in the text. The tree and the id texts are matched by
 * position, and answers take their ids from those texts. The two may_ functions scan raw text
 * without parsing, so a caller can choose where a message runs beforehand.
 */
#include "mcp/protocol.hpp"

#include <algorithm>

#include "lib/base/json_text.hpp"
#include "lib/base/text.hpp"
#include "lib/config/files.hpp"
#include "lib/config/store.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/tools.hpp"

namespace orvik::mcp {

using nlohmann::json;

bool is_supported_revision(std::string_view revision) {
    return std::find(kProtocolRevisions.begin(), kProtocolRevisions.end(), revision) !=
           kProtocolRevisions.end();
}

// Anything but a supported string, a missing value read as null included, falls back to the front
// of kProtocolRevisions, so that array's order matters: "2024-11-05" comes back as asked,
// "2023-01-01" becomes "2025-06-18". The type test must come first, since get_ref throws on a
// value that is not a string.
std::string negotiate_revision(const json& requested) {
    if (requested.is_string() && is_supported_revision(requested.get_ref<const std::string&>())) {
        return requested.get<std::string>();
    }
    return std::string(kProtocolRevisions.front());
}

bool revision_allows_batches(std::string_view revision) { return revision == "2025-03-26"; }

namespace {

// Builds the tree of a message, refusing runaway nesting and more values
// than a message needs, and notes where each request's id is written.
class MessageBuilder {
public:
    static constexpr int kMaxDepth = 127;

    // The tree, the text and the counter are held by reference or pointer and must outlive the
    // builder. Passing false keeps the library's tree builder from throwing on errors.
    MessageBuilder(json& result, std::string_view text, const std::size_t* consumed)
        : dom_(result, false), text_(text), consumed_(consumed) {}

    // In these handlers our own check runs before the tree builder, so a refused value is never
    // stored; returning false makes the parser stop.
    bool null() { return scalar(false) && dom_.null(); }
    bool boolean(bool value) { return scalar(false) && dom_.boolean(value); }
    bool number_integer(std::int64_t value) { return scalar(true) && dom_.number_integer(value); }
    bool number_unsigned(std::uint64_t value) {
        return scalar(true) && dom_.number_unsigned(value);
    }
    bool number_float(double value, const std::string& raw) {
        return scalar(true) && dom_.number_float(value, raw);
    }
    bool string(std::string& value) { return scalar(false) && dom_.string(value); }
    bool binary(json::binary_t& value) { return scalar(false) && dom_.binary(value); }
    bool start_object(std::size_t size) {
        return open(Container::object) && dom_.start_object(size);
    }
    bool key(std::string& name) {
        // The key event arrives before the colon is read, so the noted place is just after the
        // key's closing quote. Every new key clears the last mark, which keeps it from being
        // applied to another member's value.
        id_start_.reset();
        if (name == "id" && at_message_level()) id_start_ = *consumed_;
        return dom_.key(name);
    }
    bool end_object() {
        containers_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return open(Container::array) && dom_.start_array(size); }
    bool end_array() {
        containers_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& problem) {
        // The first error wins: a code already set by the value or depth limit is not overwritten.
        if (error_code_ != 0) return false;
        error_code_ = -32700;
        error_ = syntax_error_description(text_, *consumed_, last_token, problem.what()) +
                 position_suffix(text_, *consumed_);
        return false;
    }

    int error_code() const { return error_code_; }
    const std::string& error() const { return error_; }
    std::vector<std::string> take_id_texts() { return std::move(id_texts_); }

private:
    enum class Container { object, array };

    // Whether a key is one of a message's own members: those of the top
    // object, or of an object that is an element of the top array.
    bool at_message_level() const {
        // {"id":1} and [{"id":1}] match, while the inner id of {"params":{"id":1}} does not,
        // because its outermost container is an object.
        if (containers_.size() == 1) return containers_[0] == Container::object;
        return containers_.size() == 2 && containers_[0] == Container::array &&
               containers_[1] == Container::object;
    }

    // Counts a value about to be made; a new element of the top array starts
    // a new message.
    bool counted() {
        // Keys are not counted. The value numbered 50,000 still passes and the next one ends the
        // parse.
        if (++values_ > kMaxMessageValues) {
            error_code_ = -32600;
            error_ = "Request too complex: a message may hold at most " +
                     std::to_string(kMaxMessageValues) + " JSON values";
            return false;
        }
        // This must run before the new container is pushed, because the stack has to describe the
        // parent. Each batch element adds an entry even when it has no id or is no object, so
        // id_texts_ stays in step with the tree's indexes.
        if (containers_.empty()) {
            id_texts_.assign(1, std::string());
        } else if (containers_.size() == 1 && containers_[0] == Container::array) {
            id_texts_.emplace_back();
        }
        return true;
    }

    bool scalar(bool number) {
        if (!counted()) return false;
        // In {"id": 7} the mark is 5 and the count is 9 once the closing brace has shown that the
        // number ended. The end is then 8, the slice is ": 7", and stripping leaves "7".
        if (id_start_) {
            // A number is known to have ended only once the character after
            // it was read; strings and literals end where the count stands.
            const std::size_t end = number ? *consumed_ - 1 : *consumed_;
            std::string_view written = text_.substr(*id_start_, end - *id_start_);
            // A string id that itself starts with a colon is unharmed, since its opening quote
            // stops the loop.
            while (!written.empty() && (written.front() == ':' || is_json_space(written.front()))) {
                written.remove_prefix(1);
            }
            // Overwriting the entry means the last of several id members counts, which matches the
            // value the tree keeps.
            if (!id_texts_.empty()) id_texts_.back() = std::string(written);
            id_start_.reset();
        }
        return true;
    }

    bool open(Container container) {
        if (!counted()) return false;
        // A batch has one entry per element, none for itself.
        if (containers_.empty() && container == Container::array) id_texts_.clear();
        // An id that is an object or an array is no id; its text is not kept.
        id_start_.reset();
        // The test precedes the push, so 127 nested containers are accepted and the next one is
        // refused.
        if (containers_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            error_code_ = -32700;
            error_ = "recursion limit exceeded" + position_suffix(text_, *consumed_);
            return false;
        }
        containers_.push_back(container);
        return true;
    }

    static bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // This class sits in the library's internal detail namespace, so its interface may change when
    // nlohmann/json is updated.
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<Container> containers_;
    std::size_t values_ = 0;
    std::optional<std::size_t> id_start_;
    std::vector<std::string> id_texts_;
    int error_code_ = 0;
    std::string error_;
};

constexpr const char* kNotAnObject = "Invalid Request: a JSON-RPC message must be an object";

// The id is passed as text beside a response built with a null id. A 30-digit number would become
// a rounded double in the tree, but stays intact as text.
std::string error_text(int code, const std::string& message, std::string_view id_text = "null") {
    return response_text(rpc_error(nullptr, code, message), id_text);
}

MessageAnswer refused(int code, const std::string& message) {
    MessageAnswer answer;
    answer.text = error_text(code, message);
    answer.refused = true;
    return answer;
}

// Fractions pass as numbers; booleans, objects and arrays do not.
bool is_valid_id(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// One message of a body or line: a request, a notification or a response.
MessageAnswer answer_one(const json& message, const std::string& written_id, bool in_batch,
                         const AppHandle& app, std::chrono::steady_clock::time_point received,
                         bool in_pieces = false) {
    // The id is checked before the rest of the message so that later errors can carry it. Failures
    // up to that point are answered with a null id.
    if (!message.is_object()) return refused(-32600, kNotAnObject);
    const auto id = message.find("id");
    if (id != message.end() && !is_valid_id(*id)) {
        return refused(-32600, "Invalid Request: id must be a string, a number or null");
    }
    const std::string id_text =
        id == message.end() || written_id.empty() ? std::string("null") : written_id;
    const auto version = message.find("jsonrpc");
    // The number 2.0 is refused too, as a JSON number never equals a string.
    if (version == message.end() || *version != "2.0") {
        MessageAnswer answer = refused(-32600, "Invalid Request: jsonrpc must be \"2.0\"");
        answer.text = error_text(-32600, "Invalid Request: jsonrpc must be \"2.0\"", id_text);
        return answer;
    }
    const auto method = message.find("method");
    // A result or error without an id is not taken as a response and gets the missing method
    // error.
    if (method == message.end()) {
        // A client's answer to a request of ours: this server sends none, so
        // there is nothing to take it up with.
        if (id != message.end() && (message.contains("result") || message.contains("error"))) {
            return {};
        }
        MessageAnswer answer;
        answer.text = error_text(-32600, "Invalid Request: method is missing", id_text);
        answer.refused = true;
        return answer;
    }
    // This comes before the notification test, so a message with a numeric method gets an error
    // even when it has no id.
    if (!method->is_string()) {
        MessageAnswer answer;
        answer.text = error_text(-32600, "Invalid Request: method must be a string", id_text);
        answer.refused = true;
        return answer;
    }
    // A notification: nothing is answered, whatever it says.
    if (id == message.end()) return {};
    // From here the message has an id. A null id counts as one, so such a request is answered as
    // well.
    const std::string& name = method->get_ref<const std::string&>();
    MessageAnswer answer;
    // The batch loop in answer_message uses only the text of each answer, so a revision agreed
    // inside a batch would never reach the transport.
    if (name == "initialize" && in_batch) {
        answer.text =
            error_text(-32600, "Invalid Request: initialize must not be part of a batch", id_text);
        return answer;
    }
    // Pieces leave the text unset, which the batch loop would take for no answer; batches
    // therefore always go on to the text forms.
    if (in_pieces && !in_batch) {
        if (auto pieces = prepared_response_pieces(message, id_text, app)) {
            answer.pieces = std::move(*pieces);
            return answer;
        }
    }
    if (auto prepared = prepared_response_text(message, id_text, app)) {
        answer.text = std::move(*prepared);
        return answer;
    }
    // The deadline runs from the arrival of the message, so time spent queued before this call
    // uses up part of the wait.
    const json response = handle_json_rpc(message, app, received + kWriterLockWait);
    // An initialize that failed has no result and agrees on nothing. A result must hold a string
    // protocolVersion, because indexing a const tree with a missing key is undefined.
    if (name == "initialize" && response.contains("result")) {
        answer.initialized = response["result"]["protocolVersion"].get<std::string>();
    }
    answer.text = response_text(response, id_text);
    return answer;
}

}  // namespace

ParsedMessage parse_message(std::string_view text) {
    ParsedMessage parsed;
    std::size_t consumed = 0;
    MessageBuilder builder(parsed.tree, text, &consumed);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), &consumed);
    // sax_parse is strict by default, so text left over after the first complete value is an error
    // as well.
    const bool read = json::sax_parse(first, last, &builder);
    if (!read || builder.error_code() != 0) {
        parsed.error_code = builder.error_code() != 0 ? builder.error_code() : -32700;
        parsed.error = builder.error().empty()
                           ? "EOF while parsing a value" + position_suffix(text, text.size())
                           : builder.error();
        // A failed parse can leave a half-built tree, which is dropped so that callers see null
        // beside the error.
        parsed.tree = nullptr;
        return parsed;
    }
    parsed.id_texts = builder.take_id_texts();
    return parsed;
}

MessageAnswer answer_message(std::string_view text, std::string_view revision, const AppHandle& app,
                             std::chrono::steady_clock::time_point received, bool in_pieces) {
    if (!is_valid_utf8(text)) return refused(-32700, kInvalidUtf8Text);
    ParsedMessage parsed = parse_message(text);
    if (parsed.error_code != 0) return refused(parsed.error_code, parsed.error);
    const json& tree = parsed.tree;
    if (!tree.is_array()) {
        const std::string written = parsed.id_texts.empty() ? "" : parsed.id_texts.front();
        return answer_one(tree, written, false, app, received, in_pieces);
    }
    // Tested before the revision, so [] gets this error whether or not batches are allowed.
    if (tree.empty()) return refused(-32600, "Invalid Request: an empty batch");
    if (!revision_allows_batches(revision)) {
        return refused(-32600, "Invalid Request: batches are not part of MCP revision " +
                                   std::string(revision));
    }
    // Each message on its own; the answers in one array, in the order asked.
    std::string answers;
    // Elements run one after another and share one arrival time, so a slow element leaves less
    // lock wait to those behind it.
    for (std::size_t at = 0; at < tree.size(); ++at) {
        const std::string written = at < parsed.id_texts.size() ? parsed.id_texts[at] : "";
        MessageAnswer one = answer_one(tree[at], written, true, app, received);
        if (!one.text) continue;
        // The first answer opens the array and later ones add a comma: a request, a notification
        // and a request give [a,c].
        answers += answers.empty() ? '[' : ',';
        answers += *one.text;
    }
    MessageAnswer answer;
    // A batch without any answers leaves the text unset instead of sending an empty array.
    if (!answers.empty()) answer.text = answers + ']';
    return answer;
}

// True means only that a call is possible. JSON may spell the name as "tools\/call", so any
// backslash counts, and the same words inside an argument also match.
bool may_call_a_tool(std::string_view text) {
    return text.find("tools/call") != std::string_view::npos ||
           text.find('\\') != std::string_view::npos;
}

bool may_change_the_catalogue(std::string_view text) {
    if (!may_call_a_tool(text)) return false;
    if (text.find('\\') != std::string_view::npos) return true;
    // A writing tool absent from changing_tool_names() would be reported as harmless here, and the
    // stdio server would run it on its reader pool.
    for (const auto& name : changing_tool_names()) {
        if (text.find(name) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace orvik::mcp
