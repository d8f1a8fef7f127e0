#include "client/operation_run.h"

#include <vector>

#include "argo/probe.h"
#include "client/reader_client.h"

namespace {

RunResult stopped_at(RunOutcome outcome, ReaderPass pass, const ReadFailure& failure) {
    return {outcome, pass, failure};
}

// The report a pass made here, as a reader would have sent it.
ReaderReport report_of(const PassState& s, ReaderPass pass, int result) {
    ReaderReport report;
    report.pass = pass;
    report.result = result;
    report.n_prof = s.n_prof;
    report.n_levels = s.n_levels;
    report.juld_units = s.juld_units;
    report.named_doubles = s.named_doubles;
    report.chunk_profiles = s.chunk_profiles;
    if (result != 0) report.failure = s.failure;
    return report;
}

// The sizes the arrays were made for: the request's, or those of the go-on.
void settle_flags_of(const OperationPlan& plan, const ReaderRequest& request, const ReaderGoOn& go_on,
                     const PassArrays& arrays) {
    if (!plan.writes_flags) return;
    if (plan.go_on_before < 0)
        settle_flags(arrays.quality, request.n_prof, request.n_levels);
    else
        settle_flags(arrays.quality, go_on.n_prof, go_on.n_levels);
}

// A whole classic file: the plan's passes in this process, into the caller's own memory.
RunResult run_here(const OperationPlan& plan, const ReaderRequest& request, OperationCaller& caller) {
    PassState s;
    s.request = request;
    s.checked_whole = true;  // route_for has just checked it
    struct CloseLeftOpen {
        PassState& s;
        ~CloseLeftOpen() {
            if (s.ncid >= 0) close_file(s.ncid);
        }
    } close_left_open{s};
    const int arrays_before = plan.go_on_before < 0 ? 0 : plan.go_on_before;
    ReaderReport last;
    ReadFailure failure;
    for (int i = 0; i < plan.count; ++i) {
        const PlanStep& step = plan.passes[i];
        if (i == arrays_before) {
            std::shared_ptr<SharedMemory> none;
            ReaderGoOn go_on{READER_MAGIC, 1};
            if (!caller.place(false, true, go_on, s.arrays, none, failure))
                return stopped_at(RunOutcome::Stopped, step.pass, failure);
            if (plan.go_on_before >= 0) {
                s.go_on = go_on;
                s.n_prof = go_on.n_prof;
                s.n_levels = go_on.n_levels;
            }
        }
        const int result = step.run(s);
        last = report_of(s, step.pass, result);
        if (!caller.on_report(last, failure))
            return result != 0 ? stopped_at(RunOutcome::PassFailed, step.pass, last.failure)
                               : stopped_at(RunOutcome::Stopped, step.pass, failure);
    }
    if (!caller.finish(last, failure)) return stopped_at(RunOutcome::Stopped, last.pass, failure);
    return {};
}

// A one-pass operation on a whole classic file, split by the caller: its shares side by
// side on threads of this process, into the caller's own memory, reported in the order of
// the shares once all have ended; the first that failed is the read's failure.
RunResult run_here_side_by_side(const OperationPlan& plan, const ReaderRequest& request, int count,
                                OperationCaller& caller) {
    const ReaderPass pass = plan.passes[0].pass;
    ReadFailure failure;
    std::vector<PassState> shares(static_cast<size_t>(count));
    std::shared_ptr<SharedMemory> none;
    ReaderGoOn unused{READER_MAGIC, 1};
    PassArrays arrays;
    if (!caller.place(false, true, unused, arrays, none, failure)) return stopped_at(RunOutcome::Stopped, pass, failure);
    for (int i = 0; i < count; ++i) {
        PassState& s = shares[static_cast<size_t>(i)];
        s.request = request;
        caller.share(i, s.request);
        s.checked_whole = true;
        s.arrays = arrays;
    }
    std::vector<int> results;
    pass_levels_side_by_side(shares, results);
    for (size_t i = 0; i < shares.size(); ++i)
        if (results[i] != 0) {
            const ReaderReport report = report_of(shares[i], pass, 1);
            caller.on_report(report, failure);
            return stopped_at(RunOutcome::PassFailed, pass, report.failure);
        }
    ReaderReport last;
    for (size_t i = 0; i < shares.size(); ++i) {
        last = report_of(shares[i], pass, 0);
        if (!caller.on_report(last, failure)) return stopped_at(RunOutcome::Stopped, pass, failure);
    }
    if (!caller.finish(last, failure)) return stopped_at(RunOutcome::Stopped, pass, failure);
    return {};
}

// One reader for an operation the caller goes on with once the sizes are known.
RunResult run_in_reader(const ReaderSettings& settings, const OperationPlan& plan, const ReaderRequest& request,
                        bool in_process, OperationCaller& caller) {
    ReadFailure failure;
    ReaderProcess reader;
    // The arrays go with the go-on, once they are sized and sealed.
    if (!reader.start(settings, -1, request, failure))
        return stopped_at(RunOutcome::ReaderFailed, plan.passes[0].pass, failure);
    std::shared_ptr<SharedMemory> shared;
    ReaderGoOn go_on{READER_MAGIC, 1};
    PassArrays arrays;
    ReaderReport last;
    for (int i = 0; i < plan.count; ++i) {
        const ReaderPass pass = plan.passes[i].pass;
        if (i == plan.go_on_before) {
            if (!caller.place(true, in_process, go_on, arrays, shared, failure))
                return stopped_at(RunOutcome::Stopped, pass, failure);
            if (!reader.send(go_on, shared->fd(), failure)) return stopped_at(RunOutcome::ReaderFailed, pass, failure);
        }
        if (!reader.next_report(last, failure)) return stopped_at(RunOutcome::ReaderFailed, pass, failure);
        if (!caller.on_report(last, failure))
            return last.result != 0 ? stopped_at(RunOutcome::PassFailed, pass, last.failure)
                                    : stopped_at(RunOutcome::Stopped, pass, failure);
    }
    // The arrays are the caller's once the reader can write no more of them; the flags are
    // then made as a read here leaves them, so that nothing it writes after its last
    // report stays raw.
    reader.finish();
    settle_flags_of(plan, request, go_on, arrays);
    if (!caller.finish(last, failure)) return stopped_at(RunOutcome::Stopped, last.pass, failure);
    return {};
}

// A one-pass operation in readers, side by side when the caller splits it.
RunResult run_in_readers(const ReaderSettings& settings, const OperationPlan& plan, const ReaderRequest& request,
                         int readers, bool in_process, OperationCaller& caller) {
    constexpr int MOST = MOST_READERS_SIDE_BY_SIDE;
    const ReaderPass pass = plan.passes[0].pass;
    ReadFailure failure;
    if (readers < 1 || readers > MOST) readers = 1;
    std::shared_ptr<SharedMemory> shared;
    ReaderGoOn unused{READER_MAGIC, 1};
    PassArrays arrays;
    if (!caller.place(true, in_process, unused, arrays, shared, failure))
        return stopped_at(RunOutcome::Stopped, pass, failure);
    std::vector<ReaderRequest> requests(static_cast<size_t>(readers), request);
    if (readers > 1)
        for (int i = 0; i < readers; ++i) caller.share(i, requests[static_cast<size_t>(i)]);
    std::vector<ReaderReport> reports(static_cast<size_t>(readers));
    for (ReaderReport& report : reports) report.result = 0;
    if (!run_readers_together(settings, shared->fd(), requests.data(), readers, failure, reports.data())) {
        // A pass that failed is shown to the caller as a read here shows it; the reader's
        // own failures are not passes.
        for (const ReaderReport& report : reports)
            if (report.result != 0) {
                caller.on_report(report, failure);
                return stopped_at(RunOutcome::PassFailed, pass, report.failure);
            }
        return stopped_at(RunOutcome::ReaderFailed, pass, failure);
    }
    // Every one has ended and been reaped by now.
    settle_flags_of(plan, request, unused, arrays);
    for (const ReaderReport& report : reports)
        if (!caller.on_report(report, failure)) return stopped_at(RunOutcome::Stopped, pass, failure);
    if (!caller.finish(reports[0], failure)) return stopped_at(RunOutcome::Stopped, pass, failure);
    return {};
}

}  // namespace

RunResult run_operation(const ReaderSettings& settings, const ReaderRequest& request, OperationCaller& caller) {
    RunResult result;
    const OperationPlan* plan = plan_of(request.operation);
    if (plan == nullptr) {
        note_failure(&result.failure, FailureCause::ReaderBroken);
        result.outcome = RunOutcome::ReaderFailed;
        return result;
    }
    // Decided afresh for each operation, since the file may have been replaced.
    switch (route_for(request.path, &result.failure)) {
        case Route::Refused: result.outcome = RunOutcome::Refused; return result;
        case Route::InProcess: {
            const bool one_pass = plan->go_on_before < 0 && plan->count == 1;
            const int readers = one_pass ? caller.readers_side_by_side(true) : 1;
            if (readers <= 1) return run_here(*plan, request, caller);
            // The levels split into threads here; any other split, into readers.
            if (settings.classic_threads && plan->operation == ReaderOperation::Levels)
                return run_here_side_by_side(*plan, request, readers, caller);
            return run_in_readers(settings, *plan, request, readers, true, caller);
        }
        case Route::Reader: break;
    }
    if (plan->go_on_before >= 0) return run_in_reader(settings, *plan, request, false, caller);
    return run_in_readers(settings, *plan, request, caller.readers_side_by_side(false), false, caller);
}
