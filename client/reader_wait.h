#pragma once
// How a caller waits for its reader processes. The default blocks in poll(); the viewer's
// window layer waits in its event loop and lets the user cancel.

#include <cstdint>

#include "base/posix_io.h"  // monotonic_ms(), the clock of every deadline here

enum class WaitOutcome { Ready, TimedOut, Cancelled };

class ReaderWait {
public:
    virtual ~ReaderWait() = default;
    // Returns when one of the `count` descriptors has data or has reached its end
    // (Ready), at `deadline_ms` (TimedOut), or when the user gave up (Cancelled). `started_ms`
    // is when the operation began, so a wait can tell how long the user has waited.
    virtual WaitOutcome wait_readable(const int* fds, int count, int64_t started_ms,
                                      int64_t deadline_ms) = 0;
};

ReaderWait& blocking_wait();

