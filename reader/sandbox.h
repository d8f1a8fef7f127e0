#pragma once
// The reader's confinement, in the order it is entered once the request is known:
// resource limits, Landlock to the one file, then the seccomp filter.

#include <cstdint>

#include "argo/read_failure.h"

// Memory, file size, descriptor and core dump limits. The data limit (heap and private
// mappings; the caller's shared arrays do not count) is off in sanitizer builds, whose
// shadow memory is itself far above it.
bool set_reader_limits();
// True once a memory request of the library was refused under the data limit.
bool memory_was_refused();

// From now on the process may open `path` for reading and no other file. 1 when Landlock
// holds, 0 when the kernel has none (the reader still runs, with the other layers),
// -1 when it is there and could not be set up (`failure` then names it).
int restrict_files_to(const char* path, ReadFailure& failure);

// The seccomp filter: the calls the libraries need pass; the calls only an attacker
// needs stop the process, which first reports the call on `channel_fd`; any other call
// fails with ENOSYS. False when the filter cannot be loaded (`failure` names it).
bool enter_sandbox(int channel_fd, ReadFailure& failure);
