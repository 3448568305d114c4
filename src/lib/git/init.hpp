#pragma once

// A new Git repository for a new project folder, made with libgit2 (never the
// git program).

#include <string>

#include "lib/base/result.hpp"

namespace orvik {

struct NewRepository {
    // An empty first commit was made: only when the user has a Git identity
    // (user.name and user.email), which a commit needs and which Orvik does
    // not make up.
    bool committed = false;
};

// Initialises a repository in the existing folder `path` and, when the user
// has an identity, makes an empty first commit. Errors: libgit2's text.
Result<NewRepository> init_repository(const std::string& path);

}  // namespace orvik
