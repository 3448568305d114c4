#pragma once

// Parsed configurations as the core hands them around, and the thread that
// frees them. Dropping a large configuration frees a hundred thousand small
// blocks, and answers of megabytes are made and dropped on every call; the
// heap keeps such memory for reuse. A retired snapshot is therefore freed on
// a thread of its own, off every request's path, and once calls have stopped
// for a second the heap is trimmed, so idle memory falls back after a burst.

#include <memory>

#include "lib/config/records.hpp"

namespace orvik {

// A parsed configuration as it stood in the file (or the default document
// when there is no file). Never changed once made, so any number of threads
// may read it while a writer prepares the next one.
using ConfigSnapshot = std::shared_ptr<const AppConfig>;

// A snapshot whose last owner hands it to the reclaimer's thread to free.
ConfigSnapshot make_snapshot(AppConfig config);

// Tells the reclaimer that a call is being answered, so that it trims the
// heap only once calls have stopped. Starts its thread on first use.
void note_config_activity();

// Runs `hook` on the reclaimer's thread each time it gives memory back after
// calls stopped (before it does), so that memory kept only to speed up the
// next call can be let go too.
void on_quiet(void (*hook)());

}  // namespace orvik
