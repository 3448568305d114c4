/*
 * Raises this process's soft descriptor limit and keeps the value from before the first raise in
 * one atomic, which restore_descriptor_limit later writes into a child through prlimit.
 */
#include "lib/launch/descriptor_limit.hpp"

#include <algorithm>
#include <atomic>

namespace orvik {

namespace {

// The soft limit before the first raise; 0 while nothing was raised.
std::atomic<rlim_t> original_soft_limit{0};

}  // namespace

rlim_t raise_descriptor_limit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return limit.rlim_cur;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (limit.rlim_cur <= before || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) return before;
    rlim_t unset = 0;
    // The exchange succeeds only while the stored value is 0, so raising 1024 to 4096 and then to
    // 8192 still leaves 1024 for children.
    original_soft_limit.compare_exchange_strong(unset, before);
    return limit.rlim_cur;
}

void restore_descriptor_limit(pid_t child) {
    const rlim_t soft = original_soft_limit.load();
    if (soft == 0) return;
    rlimit limit{};
    if (::prlimit(child, RLIMIT_NOFILE, nullptr, &limit) != 0) return;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    ::prlimit(child, RLIMIT_NOFILE, &limit, nullptr);
}

}  // namespace orvik
