#pragma once

// Heap settings of the program, made first thing in main().

namespace orvik {

// Heap settings for a program that makes and drops answers of megabytes:
// large blocks are reused from the heap rather than mapped afresh on every
// call, and few arenas hold them; the store gives memory back when idle.
void configure_heap();

}  // namespace orvik
