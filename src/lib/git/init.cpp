/*
 * Creates a repository with a working tree, then commits an empty tree to it if a default
 * signature is available. Each libgit2 object gets an owner right after its call succeeds, so
 * early returns free it. A failure after the first step leaves the new repository on disk.
 */
#include "lib/git/init.hpp"

#include "lib/git/handles.hpp"

namespace orvik {

namespace {

using SignaturePtr = std::unique_ptr<git_signature, git::Freer<git_signature, git_signature_free>>;
using TreeBuilderPtr =
    std::unique_ptr<git_treebuilder, git::Freer<git_treebuilder, git_treebuilder_free>>;

// Call it straight after the failing call, on the same thread, before other libgit2 calls replace
// the error.
std::string last_git_error() {
    const git_error* error = git_error_last();
    return error && error->message ? error->message : "unknown libgit2 error";
}

}  // namespace

Result<NewRepository> init_repository(const std::string& path) {
    init_libgit2();
    git_repository* raw = nullptr;
    if (git_repository_init(&raw, path.c_str(), 0) != 0) return fail(last_git_error());
    git::RepositoryPtr repo(raw);

    NewRepository made;
    git_signature* raw_signature = nullptr;
    // No identity: the repository stays without a commit, as `git init` leaves it.
    if (git_signature_default(&raw_signature, repo.get()) != 0) return made;
    SignaturePtr signature(raw_signature);

    git_treebuilder* raw_builder = nullptr;
    // Without a source tree the builder starts empty.
    if (git_treebuilder_new(&raw_builder, repo.get(), nullptr) != 0) return fail(last_git_error());
    TreeBuilderPtr builder(raw_builder);
    git_oid tree_id;
    if (git_treebuilder_write(&tree_id, builder.get()) != 0) return fail(last_git_error());
    git_tree* raw_tree = nullptr;
    if (git_tree_lookup(&raw_tree, repo.get(), &tree_id) != 0) return fail(last_git_error());
    git::TreePtr tree(raw_tree);
    git_oid commit_id;
    // No parents are passed, and updating "HEAD" creates the branch it points to.
    if (git_commit_create(&commit_id, repo.get(), "HEAD", signature.get(), signature.get(), nullptr,
                          "Initial commit", tree.get(), 0, nullptr) != 0) {
        return fail(last_git_error());
    }
    made.committed = true;
    return made;
}

}  // namespace orvik
