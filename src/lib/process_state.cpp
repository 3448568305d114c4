/*
 * Gives the two shared atomics their storage and starting values.
 */
#include "process_state.hpp"

namespace orvik {

std::atomic<bool> agent_server_started{false};
std::atomic<std::uint64_t> next_identifier_number{1};

}  // namespace orvik
