#pragma once

// libgit2, set up once per process, and its objects owned by smart pointers,
// so that every way out of a reading frees what it took.

#include <git2.h>

#include <memory>
#include <string>

namespace orvik {

// Sets libgit2 up on first use. Its global state then lives as long as the
// process, which keeps using it until it exits.
void init_libgit2();

namespace git {

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* object) const { Free(object); }
};
using RepositoryPtr = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using IndexPtr = std::unique_ptr<git_index, Freer<git_index, git_index_free>>;
using ReferencePtr = std::unique_ptr<git_reference, Freer<git_reference, git_reference_free>>;
using ObjectPtr = std::unique_ptr<git_object, Freer<git_object, git_object_free>>;
using CommitPtr = std::unique_ptr<git_commit, Freer<git_commit, git_commit_free>>;
using TreePtr = std::unique_ptr<git_tree, Freer<git_tree, git_tree_free>>;
using DiffPtr = std::unique_ptr<git_diff, Freer<git_diff, git_diff_free>>;
using ConfigPtr = std::unique_ptr<git_config, Freer<git_config, git_config_free>>;

// A text libgit2 fills in.
struct Buffer {
    git_buf value = GIT_BUF_INIT;
    ~Buffer() { git_buf_dispose(&value); }
    std::string text() const {
        return value.ptr ? std::string(value.ptr, value.size) : std::string();
    }
};

}  // namespace git
}  // namespace orvik
