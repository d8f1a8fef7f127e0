#pragma once
// One call for a reader operation, whichever route reads the file: run_operation walks
// the operation's plan (reader/protocol.h) in this process for a whole classic file, or
// through a reader process for any other, and its caller sees the same reports either
// way. The caller neither starts a reader nor steps through its reports.

#include <cstdint>
#include <memory>
#include <string>

#include "argo/read_failure.h"
#include "client/reader_settings.h"
#include "client/shared_memory.h"
#include "reader/passes.h"
#include "reader/protocol.h"

// What a caller does between the passes of its operation.
class OperationCaller {
public:
    virtual ~OperationCaller() = default;

    // Into how many parts a one-pass operation is split, each with its share of the
    // request (share); 1 for none. `in_process`: the file would be read in this process,
    // where a level read's parts run on threads (ReaderSettings::classic_threads), any
    // other in readers side by side.
    virtual int readers_side_by_side(bool in_process) { return (void)in_process, 1; }
    virtual void share(int index, ReaderRequest& request) { (void)index, (void)request; }

    // Each sound report in the order of the plan, a failed pass's (result 1) included:
    // false stops the operation there, with `failure` when the pass itself succeeded.
    virtual bool on_report(const ReaderReport& report, ReadFailure& failure) {
        return (void)failure, report.result == 0;
    }

    // Where the values go, before the pass that writes them: `go_on` (of an operation
    // with one) and `arrays` in this process. When a reader writes them (`for_reader`),
    // they lie in `shared`, sized, which the caller makes or keeps; else in memory of
    // the caller's own. `in_process` as above. False stops the operation, with `failure`.
    virtual bool place(bool for_reader, bool in_process, ReaderGoOn& go_on, PassArrays& arrays,
                       std::shared_ptr<SharedMemory>& shared, ReadFailure& failure) = 0;

    // Once nothing can write the arrays any more (a reader has ended and been reaped, and
    // the flags it wrote are settled), with the last report.
    virtual bool finish(const ReaderReport& last, ReadFailure& failure) {
        return (void)last, (void)failure, true;
    }
};

enum class RunOutcome {
    Done,
    Refused,       // not a file that can be read (route_for)
    PassFailed,    // a pass reported 1 and on_report had it
    Stopped,       // the caller stopped it: on_report, place or finish said false
    ReaderFailed,  // the reader itself: it could not start, died, timed out, was cancelled or
                   // broke the protocol
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Done;
    ReaderPass pass = ReaderPass::Probe;  // where it stopped
    ReadFailure failure;                  // why, whatever the outcome
};

// Runs `request`'s operation for `caller`, the route chosen here (route_for).
RunResult run_operation(const ReaderSettings& settings, const ReaderRequest& request, OperationCaller& caller);

// `path` into `request`, false when it is too long for one.
inline bool set_request_path(ReaderRequest& request, const std::string& path) {
    if (path.size() >= READER_PATH_SIZE) return false;
    path.copy(request.path, path.size());
    request.path[path.size()] = '\0';
    return true;
}
