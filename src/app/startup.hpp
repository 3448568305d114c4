#pragma once

// Start-up of the program, above both the library and the agent server.

namespace orvik {

// Heap settings for a program that makes and drops answers of megabytes:
// large blocks are reused from the heap rather than mapped afresh on every
// call, and few arenas hold them; the store gives memory back when idle.
void configure_heap();

}  // namespace orvik
