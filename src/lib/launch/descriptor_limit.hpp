#pragma once

// The limit on open descriptors. A server that keeps many idle connections
// needs more than the usual soft limit of 1,024; programs started from here
// get the usual limit back, since some still watch descriptors with select(),
// which cannot go beyond 1,024.

#include <sys/resource.h>
#include <sys/types.h>

namespace orvik {

// Raises the soft limit to `wanted`, or as far as the hard limit allows;
// never lowers it. Returns the soft limit in force afterwards.
rlim_t raise_descriptor_limit(rlim_t wanted);

// Gives a child process the soft limit this process had before raising it;
// nothing when it was never raised.
void restore_descriptor_limit(pid_t child);

}  // namespace orvik
