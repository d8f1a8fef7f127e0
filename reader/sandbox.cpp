#include "reader/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/file.h>
#include <sys/mman.h>

#include <initializer_list>

// The calls allowed, each for what the readers were seen to need (strace of loads and
// level reads of float, packed and deflated netCDF-4 files and of classic files):
//   openat      read-only: libnetcdf opens the file once per pass and once more to
//               check its signature, HDF5 opens it, the classic check opens it
//   read, pread64, lseek, newfstatat, close
//               reading the file and learning its size
//   flock       shared locks only: HDF5 locks the file it reads
//   getcwd      HDF5 makes the file's name absolute
//   access, faccessat
//               a failed open is told apart (no permission or not netCDF) with access()
//   brk, mmap (never executable), munmap, mremap, madvise
//               the heap, large blocks, and the mapping of the caller's arrays; madvise
//               gives memory back (the sanitizer builds' allocator uses it)
//   recvmsg, recvfrom, sendto
//               the caller's socket only: the request with the memfd of the arrays,
//               the go-on and the reports
//   exit_group  the end
bool enter_sandbox(int channel_fd) {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (ctx == nullptr) return false;
    int failed = 0;
    const scmp_datum_t write_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                               SCMP_A2(SCMP_CMP_MASKED_EQ, write_flags, 0));
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(newfstatat),
                     SCMP_SYS(close), SCMP_SYS(getcwd), SCMP_SYS(access), SCMP_SYS(faccessat),
                     SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
                     SCMP_SYS(exit_group)})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
    const scmp_datum_t exclusive = LOCK_EX;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(flock), 1,
                               SCMP_A1(SCMP_CMP_MASKED_EQ, exclusive, 0));
    const scmp_datum_t exec = PROT_EXEC;
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0));
    const auto channel = static_cast<scmp_datum_t>(channel_fd);
    for (int call : {SCMP_SYS(recvmsg), SCMP_SYS(recvfrom), SCMP_SYS(sendto)})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, channel));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime of the test builds: its waits, its thread set-up at exit and
    // its reports on standard error.
    for (int call : {SCMP_SYS(sigaltstack), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
                     SCMP_SYS(sched_yield), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(futex),
                     SCMP_SYS(write), SCMP_SYS(rt_sigprocmask), SCMP_SYS(prctl), SCMP_SYS(ioctl)})
        failed |= seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
#endif
    if (failed == 0) failed = seccomp_load(ctx);
    seccomp_release(ctx);
    return failed == 0;
}
