#pragma once
// The reader processes a test has started, as the kernel lists them.

#include <sys/types.h>

#include <string>
#include <vector>

// Gone, or ended and not yet reaped.
bool process_gone(pid_t pid);
// Whether the process runs under a seccomp filter: a reader does once it has its request,
// for the whole of its reading.
bool in_sandbox(pid_t pid);
// The velmo-reader children of this test program that still run, and its stand-ins
// (tests/stand_in/lying_reader).
std::vector<pid_t> running_readers();
// The children of `parent` whose command (as /proc names it) is `command`; those that
// ended and wait to be reaped only with `with_ended`.
std::vector<pid_t> children_named(pid_t parent, const std::string& command, bool with_ended = false);
