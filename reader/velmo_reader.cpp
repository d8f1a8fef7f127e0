// velmo-reader: reads one file for the viewer, in a process of its own, so that a
// library crash or hang on a damaged file cannot take the viewer along.
//   velmo-reader PARENT_PID [--test-forbidden-call | --test-stall]
// (the two switches are for the tests: a sandbox violation, a reader that hangs)
// The request comes on the socket at fd 3, with the memfd of the caller's arrays beside
// it; the values go straight into those arrays; one report per pass goes back on the socket.

#include <malloc.h>
#include <netcdf.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/reader_protocol.h"
#include "core/dataset.h"
#include "reader/sandbox.h"

namespace {

int arrays_fd = -1;  // the caller's arrays, received with the request

bool receive(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(READER_CHANNEL_FD, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The request, and the descriptor of the caller's arrays that comes with its first bytes.
bool receive_request(ReaderRequest& request) {
    char* p = reinterpret_cast<char*>(&request);
    iovec data{p, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do n = ::recvmsg(READER_CHANNEL_FD, &message, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&arrays_fd, CMSG_DATA(c), sizeof(int));
    return receive(p + n, sizeof request - static_cast<size_t>(n));
}

// The report of one pass; a failed pass carries the cause it found back to the caller,
// or the memory limit when the library was refused memory on the way.
void send_report(ReaderPass pass, int result, const ReadFailure& failure, uint32_t n_prof = 0,
                 uint32_t n_levels = 0) {
    ReaderReport report;
    report.pass = pass;
    report.result = result;
    report.n_prof = n_prof;
    report.n_levels = n_levels;
    if (result != 0) report.failure = failure;
    if (result != 0 && memory_was_refused())
        note_failure(&report.failure, FailureCause::MemoryLimit, nullptr, READER_MEMORY_LIMIT_MIB);
    const char* p = reinterpret_cast<const char*>(&report);
    size_t left = sizeof report;
    while (left > 0) {
        const ssize_t n = ::send(READER_CHANNEL_FD, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(1);  // the caller is gone
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The caller's mapping, when its memfd has exactly the size its layout calls for.
char* map_caller_memory(size_t size) {
    struct stat st;
    if (arrays_fd < 0 || ::fstat(arrays_fd, &st) != 0 || static_cast<size_t>(st.st_size) != size) return nullptr;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, arrays_fd, 0);
    return base == MAP_FAILED ? nullptr : static_cast<char*>(base);
}

char* map_arrays(uint32_t n_prof, uint32_t n_levels, ArrayLayout& layout) {
    layout = array_layout(n_prof, n_levels);
    return map_caller_memory(layout.size);
}

template <class T>
T* array(char* base, const ArrayLayout& layout, int slot) {
    return reinterpret_cast<T*>(base + layout.offset[slot]);
}

// The loading passes one by one, each opening and closing the file; the headers once the
// caller has taken the arrays and says to go on.
void run_load(const ReaderRequest& request) {
    const std::string path = request.path;
    ReadFailure failure;
    const int probed = probe_file(path, &failure);
    send_report(ReaderPass::Probe, probed, failure);
    if (probed != 0) return;
    uint32_t n_prof = 0, n_levels = 0;
    const int described = read_profile_count(path, n_prof, &failure);
    send_report(ReaderPass::Describe, described, failure, n_prof);
    if (described != 0) return;
    const int measured = read_dimensions(path, n_prof, n_levels, &failure);
    send_report(ReaderPass::Dimensions, measured, failure, n_prof, n_levels);
    if (measured != 0) return;

    ReaderGoOn go_on;
    if (!receive(&go_on, sizeof go_on) || go_on.magic != READER_MAGIC || go_on.go_on != 1) return;
    ArrayLayout layout;
    char* base = map_arrays(go_on.n_prof, go_on.n_levels, layout);
    if (base == nullptr) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return send_report(ReaderPass::Headers, 1, failure);
    }
    const int read = read_profile_headers(
        path.c_str(), go_on.n_prof, array<int32_t>(base, layout, SLOT_YEAR),
        array<int32_t>(base, layout, SLOT_MONTH), array<int32_t>(base, layout, SLOT_DAY),
        array<int32_t>(base, layout, SLOT_PLATFORM), array<float>(base, layout, SLOT_LATITUDE),
        array<float>(base, layout, SLOT_LONGITUDE), &failure);
    send_report(ReaderPass::Headers, read, failure);
}

// The level read, or its share of the variables, into the caller's level arrays.
void run_levels(const ReaderRequest& request) {
    ArrayLayout layout;
    ReadFailure failure;
    char* base = map_arrays(request.n_prof, request.n_levels, layout);
    if (base == nullptr || request.variables == 0 || (request.variables & ~LEVEL_ALL) != 0) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return send_report(ReaderPass::Levels, 1, failure);
    }
    const unsigned which = (request.variables & LEVEL_PRES ? READ_PRES : 0) |
                           (request.variables & LEVEL_TEMP ? READ_TEMP : 0) |
                           (request.variables & LEVEL_PSAL ? READ_PSAL : 0);
    // Each reader takes the pages of its own arrays in one call instead of one fault per
    // page as the library writes them; where the kernel cannot, the faults do it.
    const size_t array_bytes = size_t{request.n_prof} * request.n_levels * sizeof(float);
    for (int slot : {SLOT_PRES, SLOT_TEMP, SLOT_PSAL})
        if (request.variables & (LEVEL_PRES << (slot - SLOT_PRES)))
            ::madvise(base + layout.offset[slot], array_bytes, MADV_POPULATE_WRITE);
    const int read = read_level_share(request.path, request.n_prof, request.n_levels,
                                      request.check_headers != 0, which,
                                      array<float>(base, layout, SLOT_PRES),
                                      array<float>(base, layout, SLOT_TEMP),
                                      array<float>(base, layout, SLOT_PSAL), &failure);
    send_report(ReaderPass::Levels, read, failure);
}

// The quality arrays asked for (DATA_MODE, adjusted values, flags) into the caller's
// mapping, laid out as quality_layout says.
void run_quality(const ReaderRequest& request) {
    ReadFailure failure;
    const QualityLayout layout = quality_layout(request.n_prof, request.n_levels, request.variables);
    char* base = (request.variables & ~QUALITY_ALL) == 0 ? map_caller_memory(layout.size) : nullptr;
    if (base == nullptr) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return send_report(ReaderPass::Quality, 1, failure);
    }
    const QualityArrays a = quality_arrays(base, layout, request.variables);
    const int read = read_quality(request.path, request.n_prof, request.n_levels, a.level, a.position_qc,
                                  a.juld_qc, &failure);
    send_report(ReaderPass::Quality, read, failure);
}

struct Operation {
    ReaderOperation id;
    void (*run)(const ReaderRequest&);
};

constexpr Operation OPERATIONS[] = {
    {ReaderOperation::Load, run_load},
    {ReaderOperation::Levels, run_levels},
    {ReaderOperation::Quality, run_quality},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Dies with its caller, also while stuck inside the library.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != argv[1]) return 1;  // the caller is gone already
    // Nothing but the standard streams and the channel, whatever the starter left open.
    ::close_range(READER_CHANNEL_FD + 1, ~0U, 0);
    const bool try_forbidden_call = argc > 2 && std::strcmp(argv[2], "--test-forbidden-call") == 0;
    if (argc > 2 && std::strcmp(argv[2], "--test-stall") == 0)
        for (;;) ::pause();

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
    ReaderRequest request;
    if (!receive_request(request) || request.magic != READER_MAGIC) ::_exit(1);
    request.path[READER_PATH_SIZE - 1] = '\0';
    ReadFailure failure;
    if (!set_reader_limits()) note_failure(&failure, FailureCause::SandboxUnavailable, "limits", errno);
    if (failure.cause == FailureCause::None && restrict_files_to(request.path, failure) >= 0)
        enter_sandbox(READER_CHANNEL_FD, failure);
    if (failure.cause != FailureCause::None) {
        send_report(ReaderPass::Stopped, 1, failure);
        ::_exit(1);
    }
    if (try_forbidden_call) ::socket(AF_INET, SOCK_STREAM, 0);

    for (const Operation& operation : OPERATIONS) {
        if (operation.id == request.operation) {
            operation.run(request);
            ::_exit(0);
        }
    }
    ::_exit(1);
}
