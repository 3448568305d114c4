#include "main/heap.hpp"

#include <malloc.h>

namespace orvik {

void configure_heap() {
    // Configuration texts and agent answers of megabytes are made and dropped
    // on every call. Keep such blocks in the heap for reuse instead of
    // mapping, faulting in and unmapping fresh pages each time; the store
    // trims the heap once calls have stopped, so the peak is not kept.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // One arena for every thread. A second arena's top is never given back
    // by malloc_trim (only the main heap's is), so whatever the answering
    // threads once held there stayed resident when calls stopped: 40 MB at
    // 10,000 projects after a load, for 10 MB of catalogue. Small blocks
    // come from each thread's own cache, so the shared lock is seldom taken.
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace orvik
