#pragma once
// The descriptor, clock and child-process calls every layer makes, each written once:
// whole reads and writes that survive short transfers and signals, a close that is never
// retried, the monotonic clock, and killing and reaping a child.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Writes all `size` bytes: 0, or the errno of the write that failed (EIO for one that
// wrote nothing). An interrupted or short write goes on with the rest.
int write_all(int fd, const void* data, size_t size);

// Reads until `size` bytes have come or the file (or pipe) ends: the bytes read, fewer
// than `size` only at its end, or -1 with errno set. read_all_at reads at `offset` and
// leaves the file position as it was.
ssize_t read_all(int fd, void* data, size_t size);
ssize_t read_all_at(int fd, void* data, size_t size, off_t offset);

// Closes `fd` unless it is -1 and sets it to -1: 0, or the errno of the close. Never
// retried, also after EINTR: Linux has released the number by then, and another thread
// may already have it again.
int close_fd(int& fd);

// The folder and each missing folder above it, as mkdir -p: 0, or the errno of the
// first that could not be made (ENOTDIR where a file stands in the way).
int make_folders(const std::string& folder);

// Milliseconds of the monotonic clock, which no change of the wall clock moves.
int64_t monotonic_ms();

// SIGKILL to the child: through its pidfd when there is one (-1: none), which cannot
// reach another process that took the pid over, else by pid.
void kill_child(pid_t pid, int pidfd);
// Waits for the child to end: true with its wait status in `status` (when given), false
// when no status is left to wait for (the child was reaped already, by an ignored SIGCHLD).
bool reap_child(pid_t pid, int* status = nullptr);
// Both, then closes the pidfd: `pid` and `pidfd` are -1 afterwards. Nothing for pid -1.
void kill_and_reap(pid_t& pid, int& pidfd);
