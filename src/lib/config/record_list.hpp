#pragma once

// A list of records that copies of it share. Every change to the catalogue
// begins with a copy of the configuration and changes one record in it;
// copying ten thousand projects for that (and freeing the old ones after)
// cost more than writing the file. Here the records sit in runs of 64 that
// copies share: a copy costs one pointer per run, and a change copies the
// run it lands in (64 pointers) and the one record it changes, never the
// others, so a snapshot is never changed under its readers.
//
// Records and runs also carry, once asked, the text they are written as in
// the configuration file, so that a write of a large catalogue writes again
// only the runs that changed, each in one piece. A text is dropped whenever
// its record or run changes.
//
// Reading goes through const references as with a vector. Changing goes
// through the non-const operator[] (or edit, front, back), which first makes
// the record the list's own; iteration only ever reads.

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

// A written text: a view into a buffer that the pointer keeps alive.
using WrittenText = std::shared_ptr<const std::string_view>;

template <typename T>
class RecordList {
    struct Node {
        explicit Node(T record) : value(std::move(record)) {}
        T value;
        // The record as the file writer wrote it; see written_text.
        mutable std::atomic<WrittenText> text;
    };
    using NodePointer = std::shared_ptr<Node>;

    static constexpr std::size_t kRunShift = 6;
    static constexpr std::size_t kRunLength = std::size_t{1} << kRunShift;
    static constexpr std::size_t kInRun = kRunLength - 1;

    // Every run but the last is full, so the record at `index` is always at
    // index / 64, index % 64.
    struct Run {
        Run() = default;
        // A copy is made to be changed: it does not take the text.
        Run(const Run& other) : nodes(other.nodes), count(other.count) {}
        std::array<NodePointer, kRunLength> nodes;
        std::size_t count = 0;
        // The run's records as written, one after the other with their
        // separators; see run_text.
        mutable std::atomic<WrittenText> text;
    };
    using RunPointer = std::shared_ptr<Run>;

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
        const T& operator*() const { return list_->node(index_).value; }
        const T* operator->() const { return &list_->node(index_).value; }
        const T& operator[](difference_type n) const {
            return list_->node(index_ + static_cast<std::size_t>(n)).value;
        }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --index_;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            index_ += static_cast<std::size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        auto operator<=>(const const_iterator& other) const { return index_ <=> other.index_; }

    private:
        friend class RecordList;
        const_iterator(const RecordList* list, std::size_t index) : list_(list), index_(index) {}
        const RecordList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;

    RecordList() = default;
    RecordList(const RecordList& other) : runs_(other.runs_), size_(other.size_) {}
    RecordList(RecordList&& other) noexcept = default;
    RecordList& operator=(const RecordList& other) {
        runs_ = other.runs_;
        size_ = other.size_;
        return *this;
    }
    RecordList& operator=(RecordList&& other) noexcept = default;
    RecordList(std::initializer_list<T> records) {
        reserve(records.size());
        for (const T& record : records) push_back(record);
    }
    RecordList& operator=(std::initializer_list<T> records) {
        RecordList fresh(records);
        *this = std::move(fresh);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void reserve(std::size_t count) { runs_.reserve((count + kInRun) >> kRunShift); }
    void clear() {
        runs_.clear();
        size_ = 0;
    }

    const T& operator[](std::size_t index) const { return node(index).value; }
    const T& front() const { return node(0).value; }
    const T& back() const { return node(size_ - 1).value; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    // The record at `index`, the list's own: copied first if another list
    // shares it, and without its written text.
    T& edit(std::size_t index) {
        NodePointer& slot = own_run(index >> kRunShift).nodes[index & kInRun];
        if (slot.use_count() > 1) {
            slot = std::make_shared<Node>(slot->value);
        } else {
            slot->text.store(nullptr);
        }
        return slot->value;
    }
    T& operator[](std::size_t index) { return edit(index); }
    T& front() { return edit(0); }
    T& back() { return edit(size_ - 1); }

    // Puts a new record in place of the one at `index`.
    void replace(std::size_t index, T record) {
        own_run(index >> kRunShift).nodes[index & kInRun] =
            std::make_shared<Node>(std::move(record));
    }
    void push_back(T record) { append(std::make_shared<Node>(std::move(record))); }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        append(std::make_shared<Node>(T(std::forward<Args>(args)...)));
        return run_at(size_ - 1).nodes[(size_ - 1) & kInRun]->value;
    }
    void insert(const_iterator at, T record) {
        if (at.index_ == size_) {
            push_back(std::move(record));
            return;
        }
        splice(at.index_, 0, std::make_shared<Node>(std::move(record)));
    }
    const_iterator erase(const_iterator at) { return erase(at, at + 1); }
    const_iterator erase(const_iterator first, const_iterator last) {
        if (last.index_ == size_) {
            while (size_ > first.index_) pop_back();
        } else if (first.index_ < last.index_) {
            splice(first.index_, last.index_ - first.index_, nullptr);
        }
        return const_iterator(this, first.index_);
    }
    void pop_back() {
        if ((size_ & kInRun) == 1) {
            runs_.pop_back();
        } else {
            Run& last = own_run(runs_.size() - 1);
            last.nodes[--last.count].reset();
        }
        --size_;
    }
    void resize(std::size_t count, const T& record = T{}) {
        while (size_ > count) pop_back();
        while (size_ < count) push_back(record);
    }

    // Whether the record at `index` here is the very one at `other_index`
    // of `other`, shared, and so unchanged.
    bool same_record(std::size_t index, const RecordList& other, std::size_t other_index) const {
        return node_pointer(index) == other.node_pointer(other_index);
    }

    // How many records from `index` on here are the very ones from
    // `other_index` on in `other`, one after the other: runs the two lists
    // share are passed over whole.
    std::size_t shared_from(std::size_t index, const RecordList& other,
                            std::size_t other_index) const {
        std::size_t n = 0;
        while (index + n < size_ && other_index + n < other.size_) {
            const std::size_t mine = index + n;
            const std::size_t theirs = other_index + n;
            if ((mine & kInRun) == 0 && (theirs & kInRun) == 0 &&
                runs_[mine >> kRunShift] == other.runs_[theirs >> kRunShift]) {
                n += runs_[mine >> kRunShift]->count;
                continue;
            }
            if (node_pointer(mine) != other.node_pointer(theirs)) break;
            ++n;
        }
        return n;
    }

    // The text the record at `index` was last written as, if it was, and
    // what to write it as from now on. Threads may read and set it at once.
    WrittenText written_text(std::size_t index) const {
        return node(index).text.load(std::memory_order_acquire);
    }
    void remember_written_text(std::size_t index, WrittenText text) const {
        node(index).text.store(std::move(text), std::memory_order_release);
    }

    // The runs the records sit in, for a writer that writes a run at a
    // time: run `run` holds the records from run_begin(run) to
    // run_begin(run + 1) (or the end). Its text is all its records' texts
    // in order, separated as in the file; like a record's, it is dropped
    // when the run changes.
    static constexpr std::size_t run_length() { return kRunLength; }
    std::size_t run_count() const { return runs_.size(); }
    static constexpr std::size_t run_begin(std::size_t run) { return run << kRunShift; }
    WrittenText run_text(std::size_t run) const {
        return runs_[run]->text.load(std::memory_order_acquire);
    }
    void remember_run_text(std::size_t run, WrittenText text) const {
        runs_[run]->text.store(std::move(text), std::memory_order_release);
    }

    // Drops every remembered text (memory is given back once calls stop).
    void forget_written_texts() const {
        for (const auto& run : runs_) {
            run->text.store(nullptr, std::memory_order_relaxed);
            for (std::size_t i = 0; i < run->count; ++i) {
                run->nodes[i]->text.store(nullptr, std::memory_order_relaxed);
            }
        }
    }

    bool operator==(const RecordList& other) const {
        if (size_ != other.size_) return false;
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            if (runs_[r] == other.runs_[r]) continue;
            for (std::size_t i = 0; i < runs_[r]->count; ++i) {
                const NodePointer& mine = runs_[r]->nodes[i];
                const NodePointer& theirs = other.runs_[r]->nodes[i];
                if (mine != theirs && !(mine->value == theirs->value)) return false;
            }
        }
        return true;
    }

private:
    const Run& run_at(std::size_t index) const { return *runs_[index >> kRunShift]; }
    Run& run_at(std::size_t index) { return *runs_[index >> kRunShift]; }
    const NodePointer& node_pointer(std::size_t index) const {
        return run_at(index).nodes[index & kInRun];
    }
    const Node& node(std::size_t index) const { return *node_pointer(index); }

    // The run, the list's own: copied first if another list shares it, and
    // without its written text, since it is about to change.
    Run& own_run(std::size_t run) {
        RunPointer& slot = runs_[run];
        if (slot.use_count() > 1) {
            slot = std::make_shared<Run>(*slot);
        } else {
            slot->text.store(nullptr);
        }
        return *slot;
    }

    void append(NodePointer record) {
        if ((size_ & kInRun) == 0) {
            runs_.push_back(new_run());
        } else {
            own_run(runs_.size() - 1);
        }
        take_at_end(std::move(record));
    }

    // Puts the record after the last in the last run, which has room and
    // is this list's own.
    void take_at_end(NodePointer record) {
        Run& last = *runs_.back();
        last.nodes[last.count++] = std::move(record);
        ++size_;
    }

    // Takes `count` records out at `from` and puts `inserted` (if any) in
    // their place. Every record after `from` moves to another place, so the
    // runs from the one holding `from` on are made afresh; those before it
    // stay shared.
    void splice(std::size_t from, std::size_t count, NodePointer inserted) {
        const std::size_t first_run = from >> kRunShift;
        std::vector<NodePointer> moved;
        moved.reserve(size_ - run_begin(first_run) + 1);
        for (std::size_t i = run_begin(first_run); i < from; ++i) moved.push_back(node_pointer(i));
        if (inserted) moved.push_back(std::move(inserted));
        for (std::size_t i = from + count; i < size_; ++i) moved.push_back(node_pointer(i));
        runs_.resize(first_run);
        size_ = run_begin(first_run);
        for (NodePointer& record : moved) {
            if ((size_ & kInRun) == 0) runs_.push_back(new_run());
            take_at_end(std::move(record));
        }
    }

    // An empty run for the end of the list. Runs are made sixteen at a
    // time: a list read from a file then has its records one after the
    // other in memory, as they were read, and walking them lets the
    // processor fetch the next ones ahead. A run made between every 64
    // records cost a third of the time of a walk over 50,000.
    RunPointer new_run() {
        if (spare_runs_.empty()) {
            constexpr std::size_t kBatch = 16;
            spare_runs_.reserve(kBatch);
            for (std::size_t i = 0; i < kBatch; ++i) spare_runs_.push_back(std::make_shared<Run>());
        }
        RunPointer run = std::move(spare_runs_.back());
        spare_runs_.pop_back();
        return run;
    }

    std::vector<RunPointer> runs_;
    std::size_t size_ = 0;
    // Empty runs made ahead for this list alone (a copy starts without).
    std::vector<RunPointer> spare_runs_;
};

}  // namespace orvik
