#pragma once

namespace orvik {

// Sets libgit2 up on first use. Its global state then lives as long as the
// process, which keeps using it until it exits.
void init_libgit2();

}  // namespace orvik
