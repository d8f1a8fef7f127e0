#include "reader/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>

#include <initializer_list>

namespace {

int allow(scmp_filter_ctx ctx, int call) { return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0); }

}  // namespace

bool enter_sandbox(int channel_fd) {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (ctx == nullptr) return false;
    int failed = 0;
    // Opens for reading only: every flag that could write, create or truncate is refused.
    const scmp_datum_t write_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                               SCMP_A2(SCMP_CMP_MASKED_EQ, write_flags, 0));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                               SCMP_A1(SCMP_CMP_MASKED_EQ, write_flags, 0));
    // Reading a file and asking about it.
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv),
                     SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(newfstatat),
                     SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx), SCMP_SYS(access),
                     SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink),
                     SCMP_SYS(getcwd), SCMP_SYS(fcntl), SCMP_SYS(flock), SCMP_SYS(getdents64)})
        failed |= allow(ctx, call);
    // Memory: the heap, mappings that cannot execute, and their release.
    const scmp_datum_t exec = PROT_EXEC;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                               SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0));
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)})
        failed |= allow(ctx, call);
    // Its reports, to the socket only.
    for (int call : {SCMP_SYS(write), SCMP_SYS(sendto)})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1,
                                   SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(channel_fd)));
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(recvfrom), 1,
                               SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(channel_fd)));
    // The C library's own locks, clocks and ending.
    for (int call : {SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
                     SCMP_SYS(getpid), SCMP_SYS(rt_sigreturn), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        failed |= allow(ctx, call);
    if (failed == 0) failed = seccomp_load(ctx);
    seccomp_release(ctx);
    return failed == 0;
}
