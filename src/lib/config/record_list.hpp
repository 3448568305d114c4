#pragma once

// A list of records that copies of it share. Every change to the catalogue
// begins with a copy of the configuration and changes one record in it;
// copying ten thousand projects for that (and freeing the old ones after)
// cost more than writing the file. Here a copy shares every record with the
// list it came from, and a record is copied only when it is changed through
// a list that shares it, so a copy costs one pointer per record.
//
// A record also carries, once asked, the text it is written as in the
// configuration file, so that a write of a large catalogue writes again only
// the records that changed. The text is dropped whenever the record is.
//
// Reading goes through const references as with a vector. Changing goes
// through the non-const operator[] (or edit, front, back), which first makes
// the record the list's own; iteration only ever reads.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

template <typename T>
class RecordList {
    struct Node {
        explicit Node(T record) : value(std::move(record)) {}
        T value;
        // The record as the file writer wrote it; see written_text.
        mutable std::atomic<std::shared_ptr<const std::string>> text;
    };
    using Nodes = std::vector<std::shared_ptr<Node>>;

public:
    using value_type = T;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const T& operator*() const { return (*at_)->value; }
        const T* operator->() const { return &(*at_)->value; }
        const T& operator[](difference_type n) const { return at_[n]->value; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        bool operator==(const const_iterator& other) const = default;
        auto operator<=>(const const_iterator& other) const = default;

    private:
        friend class RecordList;
        explicit const_iterator(typename Nodes::const_iterator at) : at_(at) {}
        typename Nodes::const_iterator at_;
    };
    using iterator = const_iterator;

    RecordList() = default;
    RecordList(std::initializer_list<T> records) {
        nodes_.reserve(records.size());
        for (const T& record : records) nodes_.push_back(std::make_shared<Node>(record));
    }
    RecordList& operator=(std::initializer_list<T> records) {
        RecordList fresh(records);
        nodes_ = std::move(fresh.nodes_);
        return *this;
    }

    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    void reserve(std::size_t count) { nodes_.reserve(count); }
    void clear() { nodes_.clear(); }

    const T& operator[](std::size_t index) const { return nodes_[index]->value; }
    const T& front() const { return nodes_.front()->value; }
    const T& back() const { return nodes_.back()->value; }
    const_iterator begin() const { return const_iterator(nodes_.cbegin()); }
    const_iterator end() const { return const_iterator(nodes_.cend()); }

    // The record at `index`, the list's own: copied first if another list
    // shares it, and without its written text.
    T& edit(std::size_t index) {
        std::shared_ptr<Node>& node = nodes_[index];
        if (node.use_count() > 1) {
            node = std::make_shared<Node>(node->value);
        } else {
            node->text.store(nullptr);
        }
        return node->value;
    }
    T& operator[](std::size_t index) { return edit(index); }
    T& front() { return edit(0); }
    T& back() { return edit(nodes_.size() - 1); }

    // Puts a new record in place of the one at `index`.
    void replace(std::size_t index, T record) {
        nodes_[index] = std::make_shared<Node>(std::move(record));
    }
    void push_back(T record) { nodes_.push_back(std::make_shared<Node>(std::move(record))); }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        nodes_.push_back(std::make_shared<Node>(T(std::forward<Args>(args)...)));
        return nodes_.back()->value;
    }
    void insert(const_iterator at, T record) {
        nodes_.insert(at.at_, std::make_shared<Node>(std::move(record)));
    }
    const_iterator erase(const_iterator at) { return const_iterator(nodes_.erase(at.at_)); }
    const_iterator erase(const_iterator first, const_iterator last) {
        return const_iterator(nodes_.erase(first.at_, last.at_));
    }
    void pop_back() { nodes_.pop_back(); }
    void resize(std::size_t count, const T& record = T{}) {
        while (nodes_.size() > count) nodes_.pop_back();
        while (nodes_.size() < count) nodes_.push_back(std::make_shared<Node>(record));
    }

    // Whether the record at `index` here is the very one at `other_index`
    // of `other`, shared, and so unchanged.
    bool same_record(std::size_t index, const RecordList& other, std::size_t other_index) const {
        return nodes_[index] == other.nodes_[other_index];
    }

    // The text the record at `index` was last written as, if it was, and
    // what to write it as from now on. Threads may read and set it at once.
    std::shared_ptr<const std::string> written_text(std::size_t index) const {
        return nodes_[index]->text.load(std::memory_order_acquire);
    }
    void remember_written_text(std::size_t index, std::shared_ptr<const std::string> text) const {
        nodes_[index]->text.store(std::move(text), std::memory_order_release);
    }
    // Drops every remembered text (memory is given back once calls stop).
    void forget_written_texts() const {
        for (const auto& node : nodes_) node->text.store(nullptr, std::memory_order_relaxed);
    }

    bool operator==(const RecordList& other) const {
        if (nodes_.size() != other.nodes_.size()) return false;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i] != other.nodes_[i] && !(nodes_[i]->value == other.nodes_[i]->value)) {
                return false;
            }
        }
        return true;
    }

private:
    Nodes nodes_;
};

}  // namespace orvik
