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
    // Each arena keeps the high-water mark of the threads that used it; the
    // answering threads share two.
    mallopt(M_ARENA_MAX, 2);
}

}  // namespace orvik
