#pragma once
// One job over items 0..count-1, split into ranges and run by worker processes forked
// from the caller once its set-up is done. The workers share what the caller read before
// (copy on write) and each keeps its own state between its ranges. Ranges go out in
// order as workers come free, so a slow stretch holds up no other.
//
// Processes, not threads: the painting keeps caches of its own (the glyphs, FreeType's
// faces) and the file libraries are not thread-safe, while a forked worker needs no lock.

#include <cstdint>
#include <functional>
#include <string>

// Why a range stopped before its end; code 0: it did not.
struct RangeStop {
    uint32_t index = 0;  // the item that failed
    int code = 0;
    std::string message;
};

// The code of a range whose worker died; its message names the cause.
inline constexpr int RANGE_WORKER_DIED = -1;

struct RangeJob {
    uint32_t count = 0;
    int workers = 1;     // 1 (or fewer): the ranges run here, one after the other
    uint32_t range = 0;  // items per range; 0: about eight ranges a worker
    // Runs items first..last-1 in order, in a worker; returns at the first that fails.
    std::function<RangeStop(uint32_t first, uint32_t last)> work;
    // Called here as ranges end, with the items done so far; may be empty.
    std::function<void(uint32_t done)> progress;
};

// The outcome a serial run gives: the failure of the lowest item that failed, with every
// item below it run (items above it may have run too), or code 0 when none failed. A
// worker that dies fails the first item of its range with RANGE_WORKER_DIED, and a new
// worker takes the ranges still to run.
RangeStop run_ranges(const RangeJob& job);

// The processors this process may run on, at least 1.
int available_cores();
