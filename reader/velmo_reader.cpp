// velmo-reader: reads one file for its caller, in a process of its own and confined, so
// that a library crash, hang or exploit on a damaged file cannot take the caller along
// or reach anything beyond that file. The conversation is reader/protocol.h's: the
// request, then the reports of the operation's passes in the order of its plan, the
// values going straight into the caller's shared arrays.

#include <linux/close_range.h>
#include <malloc.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "reader/metadata.h"
#include "reader/passes.h"
#include "reader/protocol.h"
#include "reader/raw_chunks.h"
#include "reader/sandbox.h"

namespace {

// The report of one pass; a failed pass carries the cause it found back to the caller,
// or the memory limit when the library was refused memory on the way.
void send_report(ReaderPass pass, int result, const ReadFailure& failure, uint32_t n_prof = 0,
                 uint32_t n_levels = 0, const JuldUnits& juld_units = {}, uint32_t named_doubles = 0,
                 uint32_t chunk_profiles = 0) {
    ReaderReport report;
    report.pass = pass;
    report.result = result;
    report.n_prof = n_prof;
    report.n_levels = n_levels;
    report.juld_units = juld_units;
    report.named_doubles = named_doubles;
    report.chunk_profiles = chunk_profiles;
    if (result != 0) report.failure = failure;
    if (result != 0 && memory_was_refused())
        note_failure(&report.failure, FailureCause::MemoryLimit, nullptr, READER_MEMORY_LIMIT_MIB);
    if (!send_message(READER_CHANNEL_FD, &report, sizeof report)) ::_exit(1);  // the caller is gone
}

// The caller's go-on, with the arrays' memfd; false when it stops the operation.
bool receive_go_on(PassState& op, int& arrays_fd) {
    ReaderGoOn go_on;
    if (!receive_message(READER_CHANNEL_FD, &go_on, sizeof go_on, &arrays_fd)) return false;
    if (go_on.magic != READER_MAGIC || go_on.go_on != 1) return false;
    op.go_on = go_on;
    op.n_prof = go_on.n_prof;
    op.n_levels = go_on.n_levels;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Dies with its caller, also while stuck inside the library.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!reader_arguments_valid(argc, argv)) return 2;
    // Nothing but the standard streams and the channel, whatever the starter left open.
    ::close_range(READER_CHANNEL_FD + 1, ~0U, 0);

    // Everything the library sets up on its first use (its dispatch tables, HDF5,
    // the remote-access layer) happens before the sandbox closes the door.
    if (nc_initialize() != NC_NOERR) return 1;
    use_level_rows_read(read_rows_raw);
    // Blocks up to 32 MiB come from the heap and stay there when freed: each pass opens
    // the file again, and the library's large blocks then reuse pages instead of mapping
    // and faulting fresh ones every time. The process is short-lived.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);

    // The request comes from the caller, which is trusted; the file is not, and nothing
    // of it is read before the sandbox is whole.
    PassState op;
    int arrays_fd = -1;  // the caller's arrays: beside the request, or beside the go-on
    if (!receive_message(READER_CHANNEL_FD, &op.request, sizeof op.request, &arrays_fd) ||
        op.request.magic != READER_MAGIC)
        ::_exit(1);
    op.request.path[READER_PATH_SIZE - 1] = '\0';
    const OperationPlan* plan = plan_of(op.request.operation);
    if (plan == nullptr) ::_exit(1);

    answer_metadata_of(op.request.path);
    ReadFailure confined;
    if (!set_reader_limits()) note_failure(&confined, FailureCause::SandboxUnavailable, "limits", errno);
    if (confined.cause == FailureCause::None && restrict_files_to(op.request.path, confined) >= 0)
        enter_sandbox(READER_CHANNEL_FD, confined);
    if (confined.cause != FailureCause::None) {
        send_report(ReaderPass::Stopped, 1, confined);
        ::_exit(1);
    }

    const int arrays_before = plan->go_on_before < 0 ? 0 : plan->go_on_before;
    for (int i = 0; i < plan->count; ++i) {
        const PlanStep& step = plan->passes[i];
        if (i == plan->go_on_before && !receive_go_on(op, arrays_fd)) ::_exit(0);
        int result = 1;
        if (i == arrays_before && !map_caller_arrays(op, arrays_fd))
            note_failure(&op.failure, FailureCause::ReaderBroken);
        else
            result = step.run(op);
        send_report(step.pass, result, op.failure, op.n_prof, op.n_levels, op.juld_units, op.named_doubles,
                    op.chunk_profiles);
        if (result != 0) break;
    }
    ::_exit(0);
}
