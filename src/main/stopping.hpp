#pragma once

// How the program stops in its modes without a window: the signals that
// stop it, and what is done before it ends.

#include <signal.h>

namespace orvik {

// SIGINT, SIGTERM and SIGHUP: an interrupt, a polite kill, a closed terminal.
sigset_t stop_signals();

// Lets every write of a file in progress finish, or abandons it after a
// bounded wait, removing its temporary file; no write begins after it.
void finish_writes_before_exit();

// Removes the temporary files that processes which no longer exist left in
// the configuration and state folders (killed in the middle of a write).
void remove_write_leftovers();

}  // namespace orvik
