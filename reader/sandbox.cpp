#include "reader/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "reader/protocol.h"

// The library's memory requests go through these, so that a refused one can be told
// apart from a damaged file. Sanitizer builds keep the sanitizer's own allocator.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}
namespace {
volatile bool memory_refused = false;
void* noted(void* p) {
    if (p == nullptr) memory_refused = true;
    return p;
}
}  // namespace
extern "C" void* malloc(size_t size) { return noted(__libc_malloc(size)); }
extern "C" void* calloc(size_t count, size_t size) { return noted(__libc_calloc(count, size)); }
extern "C" void* realloc(void* p, size_t size) {
    void* q = __libc_realloc(p, size);
    return size == 0 ? q : noted(q);
}
bool memory_was_refused() { return memory_refused; }
#else
bool memory_was_refused() { return false; }
#endif

bool set_reader_limits() {
    auto limit = [](int resource, rlim_t value) {
        const rlimit both{value, value};
        return ::setrlimit(resource, &both) == 0;
    };
    // The stack counts against no other limit, and a caller's may be unlimited; the
    // libraries' deepest recursion is far within Linux's usual 8 MiB.
    bool set = limit(RLIMIT_CORE, 0) && limit(RLIMIT_FSIZE, 0) && limit(RLIMIT_NOFILE, 64) &&
               limit(RLIMIT_STACK, rlim_t{READER_STACK_LIMIT_MIB} << 20);
#if !defined(__SANITIZE_ADDRESS__)
    set = set && limit(RLIMIT_DATA, rlim_t{READER_MEMORY_LIMIT_MIB} << 20);
#endif
    return set;
}

namespace {

// Every file-system right of Landlock ABI 1 to 3: what is handled and not granted is denied.
constexpr uint64_t HANDLED_ACCESS =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER | (1ULL << 14) /* TRUNCATE, ABI 3 */;

// The ruleset of Landlock ABI 6, newer than this system's header: network rights (ABI 4,
// none handled: seccomp refuses sockets) and the scopes. Fields a kernel does not know
// are zero, which every kernel accepts.
struct LandlockRuleset {
    uint64_t handled_access_fs;
    uint64_t handled_access_net;
    uint64_t scoped;
};
// Abstract unix sockets and signals of processes outside the reader's own domain.
constexpr uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;
constexpr uint64_t SCOPE_SIGNAL = 1ULL << 1;

}  // namespace

int restrict_files_to(const char* path, ReadFailure& failure) {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return 0;
    LandlockRuleset ruleset{};
    ruleset.handled_access_fs = HANDLED_ACCESS;
    if (abi < 2) ruleset.handled_access_fs &= ~LANDLOCK_ACCESS_FS_REFER;
    if (abi < 3) ruleset.handled_access_fs &= ~(1ULL << 14);
    if (abi >= 6) ruleset.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL;
    const int rules = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0) return note_failure(&failure, FailureCause::SandboxUnavailable, "landlock", errno), -1;
    // A path that names no file gets no rule: every open then fails, as it would anyway.
    const int file = ::open(path, O_PATH | O_CLOEXEC);
    if (file >= 0) {
        landlock_path_beneath_attr rule{};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
        rule.parent_fd = file;
        const long added = ::syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        ::close(file);
        if (added != 0) {
            ::close(rules);
            return note_failure(&failure, FailureCause::SandboxUnavailable, "landlock", errno), -1;
        }
    }
    const bool restricted = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            ::syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    const int error = errno;
    ::close(rules);
    if (!restricted) return note_failure(&failure, FailureCause::SandboxUnavailable, "landlock", error), -1;
    return 1;
}

namespace {

// The calls that stop the reader, named for the report; filled before the filter loads,
// read by the signal handler.
struct StoppingCall {
    int number;
    char name[32];
};
StoppingCall stopping_calls[64];
int stopping_count = 0;
int report_channel = -1;

// The other system call ABIs of this machine, x32 and i386 (int 0x80): the filter refuses
// them whole, so their calls are named by the ABI.
#if defined(__x86_64__)
constexpr int X32_CALL_BIT = __X32_SYSCALL_BIT;
const char* abi_of_call(const siginfo_t* info) {
    if (info->si_arch == AUDIT_ARCH_I386) return "i386 call";
    if (info->si_syscall & X32_CALL_BIT) return "x32 call";
    return nullptr;
}
#else
constexpr int X32_CALL_BIT = 0;
const char* abi_of_call(const siginfo_t*) { return nullptr; }
#endif

void on_stopping_call(int, siginfo_t* info, void*) {
    ReaderReport report;
    report.pass = ReaderPass::Stopped;
    report.result = 1;
    report.failure.cause = FailureCause::SandboxStopped;
    report.failure.at = info->si_syscall;
    const char* other_abi = abi_of_call(info);
    if (other_abi != nullptr) {
        report.failure.at &= ~X32_CALL_BIT;
        std::memcpy(report.failure.name, other_abi, std::strlen(other_abi) + 1);
    } else {
        for (int i = 0; i < stopping_count; ++i)
            if (stopping_calls[i].number == info->si_syscall)
                std::memcpy(report.failure.name, stopping_calls[i].name, sizeof stopping_calls[i].name);
    }
    ::syscall(SYS_sendto, report_channel, &report, sizeof report, MSG_NOSIGNAL, nullptr, 0);
    ::syscall(SYS_exit_group, 1);
}

// Exec, process creation, network, tracing and reading other processes, signals to
// others, new kernel objects that could reach out: an attacker's calls, never the
// library's.
constexpr int STOPPING[] = {
    SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(clone),
    SCMP_SYS(clone3), SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
    SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(sendmmsg),
    SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(kill),
    SCMP_SYS(tkill), SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal),
    SCMP_SYS(open), SCMP_SYS(creat), SCMP_SYS(pwrite64), SCMP_SYS(pwritev), SCMP_SYS(pwritev2),
    SCMP_SYS(memfd_create), SCMP_SYS(io_uring_setup), SCMP_SYS(bpf), SCMP_SYS(perf_event_open),
    SCMP_SYS(userfaultfd), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount),
    SCMP_SYS(pkey_mprotect), SCMP_SYS(setrlimit), SCMP_SYS(seccomp),
    SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key),
};

}  // namespace

// The calls allowed, each for what the libraries were seen to need (strace of loads and
// level and quality reads of classic, netCDF-4 and netCDF-4 classic-model files, deflated,
// shuffled, fletcher32 and big-endian, with 60 to 120 variables, and damaged ones):
//   openat      read-only: libnetcdf opens the file once per pass and to check its
//               signature, HDF5 opens it; a write flag or O_PATH stops the reader
//   read, pread64, readv, preadv, lseek, fstat, fadvise64, close
//               reading the file and learning its size. No call takes a path to stat
//               or test (newfstatat ignores its descriptor for an absolute path): the
//               libraries' questions about their file are answered from a descriptor
//               (reader/metadata.h)
//   flock       shared locks only: HDF5 locks the file it reads
//   fcntl       descriptor and status flags without O_ASYNC, and locks (glibc and
//               HDF5); an owner, a signal or a lease stops the reader
//   getcwd      HDF5 makes the file's name absolute
//   brk, mmap and mprotect (never executable), munmap, mremap, madvise
//               the heap, large blocks, and the mapping of the caller's arrays; a
//               shared anonymous or grows-down mapping stops the reader
//   sysinfo     glibc's qsort_r asks the physical memory size before sorting a large
//               table: netCDF-4 groups of 58 or more variables
//   clock_nanosleep, nanosleep, clock_gettime, gettimeofday
//               HDF5 waits and retries a read whose checksum fails
//   getpid, gettid, getuid, geteuid, getgid, getegid, uname, sched_getaffinity, getrandom
//               identity and system questions of glibc and HDF5, which change nothing
//   futex, rt_sigprocmask, rt_sigaction, rt_sigreturn, sigaltstack
//               glibc's locks and signal set-up (abort() among them)
//   tgkill      to this process only: abort() on a failed assertion in a library
//   write, writev
//               standard output and error only, which are /dev/null: HDF5's error
//               stack; any other descriptor stops the reader
//   recvmsg, recvfrom, sendmsg, sendto
//               the caller's socket only: the go-on and the reports; any other socket
//               stops the reader
//   getrlimit, prlimit64 without a new limit
//               glibc asks the descriptor limit; setting a limit stops the reader
//   exit_group, exit
//               the end
bool enter_sandbox(int channel_fd, ReadFailure& failure) {
    report_channel = channel_fd;
    stopping_count = 0;
    // Every call that can stop the reader, also those stopped only for some arguments.
    std::vector<int> named(std::begin(STOPPING), std::end(STOPPING));
    named.insert(named.end(), {SCMP_SYS(openat), SCMP_SYS(mmap), SCMP_SYS(mprotect), SCMP_SYS(fcntl), SCMP_SYS(prlimit64),
                              SCMP_SYS(recvmsg), SCMP_SYS(recvfrom), SCMP_SYS(sendmsg), SCMP_SYS(sendto),
                              SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(tgkill)});
    for (int call : named) {
        if (call < 0 || stopping_count == static_cast<int>(std::size(stopping_calls))) continue;
        StoppingCall& entry = stopping_calls[stopping_count++];
        entry.number = call;
        char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
        std::strncpy(entry.name, name != nullptr ? name : "?", sizeof entry.name - 1);
        std::free(name);
    }
    struct sigaction on_sigsys{};
    on_sigsys.sa_sigaction = on_stopping_call;
    on_sigsys.sa_flags = SA_SIGINFO;
    sigemptyset(&on_sigsys.sa_mask);
    if (::sigaction(SIGSYS, &on_sigsys, nullptr) != 0)
        return note_failure(&failure, FailureCause::SandboxUnavailable, "seccomp", errno), false;

    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(ENOSYS));
    if (ctx == nullptr) return note_failure(&failure, FailureCause::SandboxUnavailable, "seccomp"), false;
    // Calls of another ABI (x32, int 0x80) would pass by the rules written for this one.
    int failed = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_TRAP);
    auto allow = [&](std::initializer_list<int> calls) {
        for (int call : calls) failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
    };
    allow({SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv), SCMP_SYS(lseek),
           SCMP_SYS(fstat), SCMP_SYS(fadvise64), SCMP_SYS(close), SCMP_SYS(getcwd), SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(sysinfo),
           SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(clock_gettime),
           SCMP_SYS(gettimeofday), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid),
           SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(uname),
           SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom), SCMP_SYS(futex), SCMP_SYS(rt_sigprocmask),
           SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
           SCMP_SYS(exit_group), SCMP_SYS(exit)});
    const scmp_datum_t refused_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE | O_PATH;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                               SCMP_A2(SCMP_CMP_MASKED_EQ, refused_flags, 0));
    for (scmp_datum_t flag : {scmp_datum_t{O_WRONLY}, scmp_datum_t{O_RDWR}, scmp_datum_t{O_CREAT},
                              scmp_datum_t{O_TRUNC}, scmp_datum_t{O_APPEND}, scmp_datum_t{O_TMPFILE},
                              scmp_datum_t{O_PATH}})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
    // Asking a limit is glibc's; setting one is not.
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_EQ, 0));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_NE, 0));
    allow({SCMP_SYS(getrlimit)});
    const scmp_datum_t exclusive = LOCK_EX;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(flock), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, exclusive, 0));
    const scmp_datum_t exec = PROT_EXEC;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, exec));
    // Mappings of a descriptor (the caller's sealed memfds, the file) and private
    // anonymous ones, which the data limit counts. Shared anonymous and grows-down
    // mappings escape that limit.
    const scmp_datum_t kind = MAP_SHARED | MAP_ANONYMOUS | MAP_GROWSDOWN;
    const scmp_datum_t shared_anonymous = MAP_SHARED | MAP_ANONYMOUS;
    const scmp_datum_t grows_down = MAP_GROWSDOWN;
    for (scmp_datum_t allowed : {scmp_datum_t{0}, scmp_datum_t{MAP_SHARED}, scmp_datum_t{MAP_ANONYMOUS}})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 2, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0),
                                   SCMP_A3(SCMP_CMP_MASKED_EQ, kind, allowed));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, exec));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(mmap), 1,
                               SCMP_A3(SCMP_CMP_MASKED_EQ, shared_anonymous, shared_anonymous));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(mmap), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, grows_down, grows_down));
    // Descriptor and status flags without O_ASYNC, and locks. An owner, a signal or a
    // lease would have the kernel signal another process, or stall the file's writers.
    for (scmp_datum_t command : {F_GETFD, F_SETFD, F_GETFL, F_GETLK, F_SETLK, F_SETLKW, F_OFD_GETLK, F_OFD_SETLK,
                                 F_OFD_SETLKW})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, command));
    const scmp_datum_t async = O_ASYNC;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, F_SETFL),
                               SCMP_A2(SCMP_CMP_MASKED_EQ, async, 0));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, F_SETFL),
                               SCMP_A2(SCMP_CMP_MASKED_EQ, async, async));
    for (scmp_datum_t command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, command));
    const auto self = static_cast<scmp_datum_t>(::getpid());
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_NE, self));
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO));
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO));
        failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, call, 1, SCMP_A0(SCMP_CMP_GT, STDERR_FILENO));
    }
    const auto channel = static_cast<scmp_datum_t>(channel_fd);
    for (int call : {SCMP_SYS(recvmsg), SCMP_SYS(recvfrom), SCMP_SYS(sendmsg), SCMP_SYS(sendto)}) {
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, channel));
        failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, call, 1, SCMP_A0(SCMP_CMP_NE, channel));
    }
    for (int call : STOPPING) failed |= seccomp_rule_add(ctx, SCMP_ACT_TRAP, call, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime of the test builds: its thread set-up at exit, its reports on
    // standard error and its own reading of /proc.
    allow({SCMP_SYS(sched_yield), SCMP_SYS(prctl), SCMP_SYS(ioctl), SCMP_SYS(readlink)});
#endif
    if (failed == 0) failed = seccomp_load(ctx);
    seccomp_release(ctx);
    if (failed != 0) return note_failure(&failure, FailureCause::SandboxUnavailable, "seccomp", -failed), false;
    return true;
}
