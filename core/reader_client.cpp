/*
 * Starts reader processes, exchanges fixed-size messages with them over a socket pair and makes
 * sure that they end. start spawns a reader and sends its request; take_report collects a report
 * without blocking, and next_report adds the waiting. run_readers_together drives several readers
 * through one pass and kills all of them when one fails. Each process object owns its socket, its
 * pid and a pidfd; ended_failure and finish are the places that reap the child and reset these,
 * while kill only sends the signal.
 */
#include "core/reader_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "argo/classic_file.h"

extern char** environ;

namespace {

constexpr int BASE_LIMIT_SECONDS = 10;
constexpr long long BYTES_PER_EXTRA_SECOND = 2LL * 1024 * 1024;

class PollWait : public ReaderWait {
public:
    WaitOutcome wait_readable(const int* fds, int count, int64_t, int64_t deadline_ms) override {
        pollfd set[8];
        if (count > 8) count = 8;
        for (int i = 0; i < count; ++i) set[i] = {fds[i], POLLIN, 0};
        for (;;) {
            // The time left is worked out anew on each turn, so a signal that interrupts poll does
            // not lengthen the wait.
            const int64_t left = deadline_ms - monotonic_ms();
            if (left <= 0) return WaitOutcome::TimedOut;
            const int ready = ::poll(set, static_cast<nfds_t>(count), static_cast<int>(left));
            if (ready > 0) return WaitOutcome::Ready;
            // Any poll error other than an interruption ends the wait as a timeout, which makes
            // the callers kill their readers.
            if (ready < 0 && errno != EINTR) return WaitOutcome::TimedOut;
        }
    }
};

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Sets the descriptor to -1, so closing it a second time does nothing and later checks see it as
// closed.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The whole message or nothing: a reader that sends less has broken the protocol.
bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a reader that has gone into an error return; otherwise
        // SIGPIPE could end this process.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string exe_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

bool is_executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

}  // namespace

int64_t monotonic_ms() {
    // The monotonic clock keeps deadlines right when the system time is changed.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

ReaderWait& blocking_wait() {
    static PollWait wait;
    return wait;
}

int reader_time_limit_seconds(const ReaderSettings& settings, const std::string& path) {
    if (settings.time_limit_seconds > 0) return settings.time_limit_seconds;
    struct stat st;
    // A file that cannot be examined counts as size 0 and gets the base limit alone.
    const long long size = ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    // A file of 100 MiB gets 10 + 50 = 60 seconds.
    const long long seconds = BASE_LIMIT_SECONDS + size / BYTES_PER_EXTRA_SECOND;
    // The cap of one day also keeps the conversion to int in range for huge files.
    return seconds > 86400 ? 86400 : static_cast<int>(seconds);
}

bool is_regular_or_missing(const std::string& path, ReadFailure* failure) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return true;
    if (S_ISREG(st.st_mode)) return true;
    note_failure(failure, FailureCause::NotRegularFile);
    return false;
}

bool is_whole_classic_file(const std::string& path) {
    // O_NONBLOCK: should the path have become a FIFO since it was checked, the open
    // does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    unsigned char magic[4] = {};
    // The type is checked before the read, so nothing is read from a FIFO or device. The fourth
    // byte is the version of the classic netCDF formats: 1, 2 or 5. A netCDF-4 file in HDF5 form
    // has another signature and fails here.
    const bool classic = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         ::read(fd, magic, 4) == 4 && std::memcmp(magic, "CDF", 3) == 0 &&
                         (magic[3] == 1 || magic[3] == 2 || magic[3] == 5);
    ::close(fd);
    return classic && classic_file_is_whole(path.c_str());
}

// The installed place is tried first, then the program's own directory, then the build path if one
// was compiled in. An empty result makes start fail with ReaderBroken.
std::string reader_program_path() {
    const std::string dir = exe_dir();
    if (!dir.empty()) {
        const std::string installed = dir + "/../libexec/velmo/velmo-reader";
        if (is_executable(installed)) return installed;
        const std::string sibling = dir + "/velmo-reader";
        if (is_executable(sibling)) return sibling;
    }
#ifdef VELMO_READER_BUILD_PATH
    if (is_executable(VELMO_READER_BUILD_PATH)) return VELMO_READER_BUILD_PATH;
#endif
    return {};
}

bool ReaderProcess::start(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest& request, ReadFailure& failure) {
    // An object may be started again: the earlier reader is ended and its descriptors closed
    // before the fields are overwritten.
    finish();
    // Bytes of an unfinished report from an earlier reader must not become the head of the next
    // one.
    partial_size_ = 0;
    wait_ = settings.wait != nullptr ? settings.wait : &blocking_wait();
    limit_seconds_ = reader_time_limit_seconds(settings, request.path);
    started_ms_ = monotonic_ms();
    // One deadline covers the reader's whole life, spawning included; later reports and go-on
    // messages do not renew it.
    deadline_ms_ = started_ms_ + int64_t{limit_seconds_} * 1000;
    const std::string program = reader_program_path();
    int ends[2] = {-1, -1};
    if (program.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return false;
    }
    channel_ = ends[0];
    // Above the descriptors the reader is given, so that no dup2 below overwrites the
    // source of another.
    int child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    int arrays = arrays_fd >= 0 ? ::fcntl(arrays_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (child_end < 0 || (arrays_fd >= 0 && arrays < 0)) {
        close_fd(child_end);
        close_fd(arrays);
        close_fd(channel_);
        note_failure(&failure, FailureCause::ReaderBroken);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard streams on /dev/null: the reader writes to nothing but its socket.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // dup2 leaves close-on-exec off on the new descriptor, so the reader keeps its channel while
    // the high-numbered copies close at exec.
    posix_spawn_file_actions_adddup2(&actions, child_end, READER_CHANNEL_FD);
    if (arrays >= 0) posix_spawn_file_actions_adddup2(&actions, arrays, READER_ARRAYS_FD);
    // The caller's signal settings (an ignored SIGPIPE or SIGCHLD, a blocked signal)
    // are not the reader's.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The signal set and mask above take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const std::string parent = std::to_string(::getpid());
    std::string program_arg = program;
    std::string fault = settings.test_fault == ReaderTestFault::ForbiddenCall ? "--test-forbidden-call"
                        : settings.test_fault == ReaderTestFault::Stall       ? "--test-stall"
                                                                              : "";
    // The array points into the local strings, which therefore have to outlive the spawn. Without
    // a test fault the third entry is null and ends the list early.
    char* argv[] = {program_arg.data(), const_cast<char*>(parent.c_str()),
                    fault.empty() ? nullptr : fault.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // This process must not keep the reader's end open: the socket would then never report end of
    // stream when the reader dies, and its death would show only as a timeout.
    close_fd(child_end);
    close_fd(arrays);
    if (spawned != 0) {
        close_fd(channel_);
        note_failure(&failure, FailureCause::ReaderBroken);
        return false;
    }
    pid_ = pid;
    // The reader waits for its request, so it is still there to be named by a pidfd;
    // the pidfd lets it be killed and awaited safely whatever SIGCHLD does.
    pidfd_ = open_pidfd(pid_);
    // A failed write means that the reader has gone; ended_failure reaps it, records how it ended
    // and returns false.
    if (!write_all(channel_, &request, sizeof request)) return ended_failure(failure);
    return true;
}

bool ReaderProcess::send(const ReaderGoOn& go_on, ReadFailure& failure) {
    if (channel_ < 0) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return false;
    }
    return write_all(channel_, &go_on, sizeof go_on) || ended_failure(failure);
}

// Gathers one report in partial_ across calls. When the socket runs dry it returns Waiting and
// partial_size_ keeps the count, so the next call goes on where this one stopped. Done means only
// that a well-formed report arrived; its result may still be 1, which the caller has to check.
ReaderProcess::Step ReaderProcess::take_report(ReaderPass pass, ReaderReport& report,
                                              ReadFailure& failure) {
    if (channel_ < 0) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return Step::Failed;
    }
    char* into = reinterpret_cast<char*>(&partial_);
    while (partial_size_ < sizeof partial_) {
        const ssize_t n = ::recv(channel_, into + partial_size_, sizeof partial_ - partial_size_, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::Waiting;
        // Zero bytes is the end of the stream: the reader closed its socket before the report was
        // whole.
        if (n <= 0) {
            ended_failure(failure);
            return Step::Failed;
        }
        partial_size_ += static_cast<size_t>(n);
    }
    partial_size_ = 0;
    report = partial_;
    // A report of another pass is refused like a malformed one, since both sides must be at the
    // same step.
    if (report.magic != READER_MAGIC || report.pass != pass || (report.result != 0 && report.result != 1)) {
        // This only signals; pid_ stays set so that finish can still reap the process.
        kill();
        note_failure(&failure, FailureCause::ReaderBroken);
        return Step::Failed;
    }
    return Step::Done;
}

namespace {

// The outcome of a wait that did not bring data: the readers are killed.
bool wait_failure(WaitOutcome outcome, ReaderProcess* const* readers, int count, ReadFailure& failure) {
    // The whole group goes, because a result that lacks one reader's part is of no use to the
    // caller.
    for (int i = 0; i < count; ++i) readers[i]->kill();
    if (outcome == WaitOutcome::TimedOut)
        note_failure(&failure, FailureCause::ReaderTimedOut, nullptr, readers[0]->limit_seconds());
    else
        note_failure(&failure, FailureCause::ReaderCancelled);
    return false;
}

}  // namespace

bool ReaderProcess::next_report(ReaderPass pass, ReaderReport& report, ReadFailure& failure) {
    for (;;) {
        // The socket is tried before each wait, so a report that has already arrived is taken even
        // when the deadline has passed.
        const Step step = take_report(pass, report, failure);
        if (step != Step::Waiting) return step == Step::Done;
        const WaitOutcome outcome = wait_->wait_readable(&channel_, 1, started_ms_, deadline_ms_);
        if (outcome != WaitOutcome::Ready) {
            ReaderProcess* self = this;
            return wait_failure(outcome, &self, 1, failure);
        }
    }
}

bool run_readers_together(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest* requests, int count, ReaderPass pass,
                          ReadFailure& failure) {
    constexpr int MAX_READERS = 8;
    if (count < 1 || count > MAX_READERS) return false;
    ReaderProcess processes[MAX_READERS];
    ReaderProcess* readers[MAX_READERS];
    bool done[MAX_READERS] = {};
    for (int i = 0; i < count; ++i) {
        readers[i] = &processes[i];
        if (!processes[i].start(settings, arrays_fd, requests[i], failure)) return false;
    }
    auto fail_all = [&] {
        for (int i = 0; i < count; ++i) processes[i].kill();
        return false;
    };
    int left = count;
    while (left > 0) {
        int fds[MAX_READERS];
        int waiting = 0;
        for (int i = 0; i < count; ++i) {
            if (done[i]) continue;
            ReaderReport report;
            const ReaderProcess::Step step = processes[i].take_report(pass, report, failure);
            if (step == ReaderProcess::Step::Failed) return fail_all();
            if (step == ReaderProcess::Step::Done) {
                if (report.result != 0) {
                    // The cause comes from the reader itself here, not from the way its process
                    // ended.
                    failure = report.failure;
                    return fail_all();
                }
                done[i] = true;
                --left;
                continue;
            }
            // Only unfinished readers are waited for. The socket of one that is done may be
            // readable at its end of stream, which would make every wait return at once.
            fds[waiting++] = processes[i].channel();
        }
        if (waiting == 0) break;
        // The first reader's wait object and deadline govern the whole group.
        const WaitOutcome outcome = processes[0].wait().wait_readable(
            fds, waiting, processes[0].started_ms(), processes[0].deadline_ms());
        if (outcome != WaitOutcome::Ready) return wait_failure(outcome, readers, count, failure);
    }
    return true;
}

// The reader's end of the channel closed before a whole report: how did it end?
bool ReaderProcess::ended_failure(ReadFailure& failure) {
    int status = 0;
    pid_t reaped = -1;
    if (pid_ > 0) {
        // It is ending; should it linger with its socket closed, it is killed after a
        // moment rather than waited for.
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            // A pidfd becomes readable when its process ends, so poll serves as a wait with a time
            // limit, here one second.
            if (::poll(&ended, 1, 1000) == 0) kill();
        }
        do reaped = ::waitpid(pid_, &status, 0);
        while (reaped < 0 && errno == EINTR);
        // Once reaped, the number may be given to another process; -1 keeps kill and finish away
        // from it.
        pid_ = -1;
    }
    close_fd(pidfd_);
    close_fd(channel_);
    if (reaped > 0 && WIFSIGNALED(status)) {
        // The detail is the signal's number here, and the exit status in the next case.
        note_failure(&failure, FailureCause::ReaderDied, nullptr, WTERMSIG(status));
    } else if (reaped > 0) {
        note_failure(&failure, FailureCause::ReaderBroken, nullptr, WEXITSTATUS(status));
    } else {
        // Reaped already by an ignored SIGCHLD: no status is left to read.
        note_failure(&failure, FailureCause::ReaderDied);
    }
    return false;
}

void ReaderProcess::kill() {
    // Nothing is signalled before a start or after the reader has been reaped.
    if (pid_ <= 0) return;
    // The pidfd names this very process; the plain pid serves only where no pidfd could be opened.
    if (pidfd_ >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    } else {
        ::kill(pid_, SIGKILL);
    }
}

void ReaderProcess::finish() {
    // Closing first gives a reader still blocked on the channel an end of stream, so that it can
    // leave within the wait below.
    close_fd(channel_);
    if (pid_ > 0) {
        // A reader that has sent its last report exits on its own; give it that moment
        // before it is killed.
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            if (::poll(&ended, 1, 200) == 0) kill();
        } else {
            // Without a pidfd there is no timed wait, so the reader is killed at once rather than
            // risk blocking in waitpid.
            kill();
        }
        int status = 0;
        // Collects the child so that no zombie stays behind. Only an interruption repeats the
        // call; a child already reaped gives another error and ends the loop.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    close_fd(pidfd_);
}
