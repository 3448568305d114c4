/*
 * Starts libgit2 a single time, even when several threads ask together.
 */
#include "lib/git/handles.hpp"

#include <git2.h>

#include <mutex>

namespace orvik {

void init_libgit2() {
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

}  // namespace orvik
