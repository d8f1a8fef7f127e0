#pragma once
// The reader's seccomp filter: once the library is initialised, the process may read
// files, map memory, write to its socket and exit, and nothing else. Any other call
// kills it with SIGSYS.

// False when the filter cannot be loaded (the reader then refuses to read).
bool enter_sandbox(int channel_fd);
