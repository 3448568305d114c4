#pragma once

// Builds a JSON tree with the same calls JsonWriter takes, so that one
// walk over a record can make either the tree or the text. The tree is
// nlohmann's sorted json: a walk meant for both writes its keys in
// ascending order, so that the text has the bytes the tree would dump.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class JsonBuilder {
public:
    void begin_object() { open(nlohmann::json::object()); }
    void end_object() { stack_.pop_back(); }
    void begin_array() { open(nlohmann::json::array()); }
    void end_array() { stack_.pop_back(); }

    void key(std::string_view name) { key_ = name; }
    void string(std::string_view text) { put(nlohmann::json(text)); }
    void null() { put(nullptr); }
    void boolean(bool value) { put(value); }
    void string_list(const std::vector<std::string>& items) { put(items); }

    // The value built; call once the outermost container is closed.
    nlohmann::json take() { return std::move(root_); }

private:
    // Containers are only ever added to at their end, and only the innermost
    // open one: the places of the open ones stay where they are.
    nlohmann::json* put(nlohmann::json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        nlohmann::json& parent = *stack_.back();
        if (parent.is_object()) return &(parent[key_] = std::move(value));
        parent.push_back(std::move(value));
        return &parent.back();
    }
    void open(nlohmann::json container) { stack_.push_back(put(std::move(container))); }

    nlohmann::json root_;
    std::vector<nlohmann::json*> stack_;
    std::string key_;
};

}  // namespace orvik
