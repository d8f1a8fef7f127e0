// velmo-reader: reads one file for its caller, in a process of its own and confined, so
// that a library crash, hang or exploit on a damaged file cannot take the caller along
// or reach anything beyond that file. The conversation is reader/protocol.h's: the
// request, then the reports of the operation's passes in the order of its plan, the
// values going straight into the caller's shared arrays.

#include <linux/close_range.h>
#include <malloc.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/probe.h"
#include "argo/quality_reader.h"
#include "reader/metadata.h"
#include "reader/protocol.h"
#include "reader/sandbox.h"

namespace {

// What the passes of one operation share.
struct Operation {
    ReaderRequest request;
    int arrays_fd = -1;  // the caller's arrays: beside the request, or beside a load's go-on
    uint32_t n_prof = 0;
    uint32_t n_levels = 0;
    ReadFailure failure;
    int ncid = -1;  // an export's file, open from its probe to its last pass
    uint32_t export_variables = 0;  // what the go-on asks for
    uint32_t export_quality = 0;
    ExportLayout export_layout;
    char* export_base = nullptr;
    JuldUnits juld_units;  // of the JULD values written, once a pass has read them
};

// The report of one pass; a failed pass carries the cause it found back to the caller,
// or the memory limit when the library was refused memory on the way.
void send_report(ReaderPass pass, int result, const ReadFailure& failure, uint32_t n_prof = 0,
                 uint32_t n_levels = 0, const JuldUnits& juld_units = {}) {
    ReaderReport report;
    report.pass = pass;
    report.result = result;
    report.n_prof = n_prof;
    report.n_levels = n_levels;
    report.juld_units = juld_units;
    if (result != 0) report.failure = failure;
    if (result != 0 && memory_was_refused())
        note_failure(&report.failure, FailureCause::MemoryLimit, nullptr, READER_MEMORY_LIMIT_MIB);
    if (!send_message(READER_CHANNEL_FD, &report, sizeof report)) ::_exit(1);  // the caller is gone
}

// The caller's mapping, when its memfd has exactly the size its layout calls for.
char* map_caller_memory(int fd, size_t size) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != size) return nullptr;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return base == MAP_FAILED ? nullptr : static_cast<char*>(base);
}

template <class T>
T* array(char* base, const ArrayLayout& layout, int slot) {
    return reinterpret_cast<T*>(base + layout.offset[slot]);
}

// The level arrays of a mapping laid out by array_layout, one per row.
LevelOutputs level_arrays(char* base, const ArrayLayout& layout) {
    LevelOutputs out{};
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) out[row] = array<float>(base, layout, level_slot(row));
    return out;
}

// Each reader takes the pages of its own arrays in one call instead of one fault per
// page as the library writes them; where the kernel cannot, the faults do it.
void populate_level_arrays(char* base, const ArrayLayout& layout, uint32_t n_prof, uint32_t n_levels,
                           VariableSet which) {
    const size_t array_bytes = size_t{n_prof} * n_levels * sizeof(float);
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        if (which & variable_bit(row)) ::madvise(base + layout.offset[level_slot(row)], array_bytes, MADV_POPULATE_WRITE);
}

int broken(Operation& op) {
    note_failure(&op.failure, FailureCause::ReaderBroken);
    return 1;
}

int probe(Operation& op) { return probe_file(op.request.path, &op.failure); }
int describe(Operation& op) { return read_profile_count(op.request.path, op.n_prof, &op.failure); }
int measure(Operation& op) { return read_dimensions(op.request.path, op.n_prof, op.n_levels, &op.failure); }

int read_headers(Operation& op) {
    const ArrayLayout layout = array_layout(op.n_prof, op.n_levels);
    char* base = map_caller_memory(op.arrays_fd, layout.size);
    if (base == nullptr) return broken(op);
    return read_profile_headers(op.request.path, op.n_prof, array<double>(base, layout, SLOT_JULD), op.juld_units,
                                array<int32_t>(base, layout, SLOT_PLATFORM),
                                array<float>(base, layout, SLOT_LATITUDE),
                                array<float>(base, layout, SLOT_LONGITUDE), &op.failure);
}

// The level read, or its share of the variables, into the caller's level arrays.
int read_levels(Operation& op) {
    const ReaderRequest& r = op.request;
    const ArrayLayout layout = array_layout(r.n_prof, r.n_levels);
    char* base = map_caller_memory(op.arrays_fd, layout.size);
    if (base == nullptr || r.variables == 0 || (r.variables & ~ALL_LEVEL_VARIABLES) != 0) return broken(op);
    populate_level_arrays(base, layout, r.n_prof, r.n_levels, r.variables);
    return read_level_share(r.path, r.n_prof, r.n_levels, r.check_headers != 0, r.variables,
                            level_arrays(base, layout), &op.failure);
}

// The quality arrays asked for (DATA_MODE, adjusted values, flags), laid out as
// quality_layout says.
int read_quality_arrays(Operation& op) {
    const ReaderRequest& r = op.request;
    if ((r.variables & ~QUALITY_ALL) != 0) return broken(op);
    const QualityLayout layout = quality_layout(r.n_prof, r.n_levels, r.variables);
    char* base = map_caller_memory(op.arrays_fd, layout.size);
    if (base == nullptr) return broken(op);
    QualityArrays a = quality_arrays(base, layout, r.variables);
    a.juld_units = &op.juld_units;
    return read_quality(r.path, r.n_prof, r.n_levels, a, &op.failure);
}

// An export's passes share one open of the file and one mapping laid out by export_layout.
int export_open(Operation& op) { return open_checked(op.request.path, op.ncid, &op.failure); }
int export_sizes(Operation& op) { return read_sizes(op.ncid, op.n_prof, op.n_levels, &op.failure); }

int export_headers(Operation& op) {
    if ((op.export_variables & ~ALL_LEVEL_VARIABLES) != 0 || (op.export_quality & ~QUALITY_ALL) != 0) return broken(op);
    op.export_layout = export_layout(op.n_prof, op.n_levels, op.export_quality);
    op.export_base = map_caller_memory(op.arrays_fd, op.export_layout.size);
    if (op.export_base == nullptr) return broken(op);
    char* base = op.export_base;
    const ArrayLayout& a = op.export_layout.arrays;
    return read_headers_from(op.ncid, op.n_prof, array<double>(base, a, SLOT_JULD), op.juld_units,
                             array<int32_t>(base, a, SLOT_PLATFORM), array<float>(base, a, SLOT_LATITUDE),
                             array<float>(base, a, SLOT_LONGITUDE), &op.failure);
}

int export_levels(Operation& op) {
    const uint32_t v = op.export_variables;
    if (v == 0) return 0;
    char* base = op.export_base;
    const ArrayLayout& a = op.export_layout.arrays;
    // As a level read: the pages in one call each instead of a fault per page.
    populate_level_arrays(base, a, op.n_prof, op.n_levels, ALL_LEVEL_VARIABLES);
    return read_levels_from(op.ncid, op.n_prof, op.n_levels, v, level_arrays(base, a), &op.failure);
}

int export_quality(Operation& op) {
    const uint32_t wanted = op.export_quality;
    if (wanted != 0) {
        QualityArrays q = quality_arrays(op.export_base + op.export_layout.quality_at, op.export_layout.quality, wanted);
        q.juld_units = &op.juld_units;
        if (read_quality_from(op.ncid, op.n_prof, op.n_levels, q, &op.failure) != 0) return 1;
    }
    const int ncid = op.ncid;
    op.ncid = -1;
    return close_file(ncid, &op.failure);
}

struct PassRunner {
    ReaderOperation operation;
    ReaderPass pass;
    int (*run)(Operation&);
};
constexpr PassRunner PASSES[] = {
    {ReaderOperation::Load, ReaderPass::Probe, probe},
    {ReaderOperation::Load, ReaderPass::Describe, describe},
    {ReaderOperation::Load, ReaderPass::Dimensions, measure},
    {ReaderOperation::Load, ReaderPass::Headers, read_headers},
    {ReaderOperation::Levels, ReaderPass::Levels, read_levels},
    {ReaderOperation::Quality, ReaderPass::Quality, read_quality_arrays},
    {ReaderOperation::Export, ReaderPass::Probe, export_open},
    {ReaderOperation::Export, ReaderPass::Dimensions, export_sizes},
    {ReaderOperation::Export, ReaderPass::Headers, export_headers},
    {ReaderOperation::Export, ReaderPass::Levels, export_levels},
    {ReaderOperation::Export, ReaderPass::Quality, export_quality},
};

int run_pass(ReaderPass pass, Operation& op) {
    for (const PassRunner& runner : PASSES)
        if (runner.operation == op.request.operation && runner.pass == pass) return runner.run(op);
    return broken(op);
}

// The caller's go-on of a load, with the arrays' memfd; false when it stops the load.
bool receive_go_on(Operation& op) {
    ReaderGoOn go_on;
    if (!receive_message(READER_CHANNEL_FD, &go_on, sizeof go_on, &op.arrays_fd)) return false;
    if (go_on.magic != READER_MAGIC || go_on.go_on != 1) return false;
    op.n_prof = go_on.n_prof;
    op.n_levels = go_on.n_levels;
    op.export_variables = go_on.variables;
    op.export_quality = go_on.quality;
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
    // Blocks up to 32 MiB come from the heap and stay there when freed: each pass opens
    // the file again, and the library's large blocks then reuse pages instead of mapping
    // and faulting fresh ones every time. The process is short-lived.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);

    // The request comes from the caller, which is trusted; the file is not, and nothing
    // of it is read before the sandbox is whole.
    Operation op;
    if (!receive_message(READER_CHANNEL_FD, &op.request, sizeof op.request, &op.arrays_fd) ||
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

    for (int i = 0; i < plan->count; ++i) {
        if (i == plan->go_on_before && !receive_go_on(op)) ::_exit(0);
        const ReaderPass pass = plan->passes[i];
        const int result = run_pass(pass, op);
        send_report(pass, result, op.failure, op.n_prof, op.n_levels, op.juld_units);
        if (result != 0) break;
    }
    ::_exit(0);
}
