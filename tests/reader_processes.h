#pragma once
// The reader processes a test has started, as the kernel lists them.

#include <sys/types.h>

#include <vector>

// Gone, or ended and not yet reaped.
bool process_gone(pid_t pid);
// The velmo-reader children of this test program that still run.
std::vector<pid_t> running_readers();
