#include "client/reader_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "argo/classic_file.h"
#include "base/posix_io.h"
#include "client/failure_names.h"
#include "client/reader_pool.h"

namespace {

bool is_sandbox_cause(FailureCause cause) {
    return cause == FailureCause::SandboxStopped || cause == FailureCause::SandboxUnavailable;
}

}  // namespace

int reader_time_limit_seconds(const ReaderSettings& settings, const std::string& path) {
    if (settings.time_limit_seconds > 0) return settings.time_limit_seconds;
    struct stat st;
    const long long occupied = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : 0;
    const long long seconds = READER_BASE_SECONDS + occupied / READER_BYTES_PER_SECOND;
    return seconds > READER_MOST_SECONDS ? READER_MOST_SECONDS : static_cast<int>(seconds);
}

bool may_read(const std::string& path, ReadFailure* failure) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EACCES && errno != EPERM) return true;  // the library reports the rest
    note_failure(failure, FailureCause::NoPermission);
    return false;
}

bool is_regular_or_missing(const std::string& path, ReadFailure* failure) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return true;
    if (S_ISREG(st.st_mode)) return true;
    note_failure(failure, FailureCause::NotRegularFile);
    return false;
}

bool is_classic_format_and_whole(const std::string& path) {
    // O_NONBLOCK: should the path have become a FIFO since it was checked, the open
    // does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool classic = false;
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       classic_descriptor_is_whole(fd, static_cast<uint64_t>(st.st_size), classic);
    ::close(fd);
    return classic && whole;
}

Route route_for(const std::string& path, ReadFailure* failure) {
    // A FIFO or device would block the first open, or hand the library a stream.
    if (!is_regular_or_missing(path, failure)) return Route::Refused;
    return is_classic_format_and_whole(path) ? Route::InProcess : Route::Reader;
}

bool ReaderProcess::start(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest& request, ReadFailure& failure, bool refill) {
    finish();
    refill_ = refill;
    partial_size_ = 0;
    if (!may_read(request.path, &failure)) return false;
    wait_ = settings.wait != nullptr ? settings.wait : &blocking_wait();
    limit_seconds_ = reader_time_limit_seconds(settings, request.path);
    started_ms_ = monotonic_ms();
    deadline_ms_ = started_ms_ + int64_t{limit_seconds_} * 1000;
    plan_ = plan_of(request.operation);
    next_pass_ = 0;
    if (plan_ == nullptr) return note_failure(&failure, FailureCause::ReaderBroken), false;
    // A stand-in program is always started anew; the pool's readers are the real one.
    pool_ = settings.program.empty() ? settings.pool : nullptr;
    SpawnedReader reader;
    const std::vector<std::string> stand_in_entries = settings.program.empty() ? std::vector<std::string>{} : settings.environment;
    if ((pool_ == nullptr || !pool_->hand_out(reader)) &&
        !spawn_reader(reader, &failure, settings.program, stand_in_entries))
        return false;
    pid_ = reader.pid;
    pidfd_ = reader.pidfd;
    channel_ = reader.channel;
    if (!send_message(channel_, &request, sizeof request, arrays_fd)) return ended_failure(failure);
    return true;
}

bool ReaderProcess::send(const ReaderGoOn& go_on, int arrays_fd, ReadFailure& failure) {
    if (channel_ < 0) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return false;
    }
    asked_names_.clear();
    for (uint32_t k = 0; k < go_on.named_count && k < NAMED_MOST; ++k)
        add_named_failure_names(asked_names_, std::string(go_on.named[k], ::strnlen(go_on.named[k], NAMED_NAME_SIZE)));
    return send_message(channel_, &go_on, sizeof go_on, arrays_fd) || ended_failure(failure);
}

ReaderProcess::Step ReaderProcess::poll_report(ReaderReport& report, ReadFailure& failure) {
    if (channel_ < 0 || plan_ == nullptr || next_pass_ >= plan_->count) {
        note_failure(&failure, FailureCause::ReaderBroken);
        return Step::Failed;
    }
    switch (receive_available(channel_, &partial_, sizeof partial_, partial_size_)) {
        case Arrival::Partial: return Step::Waiting;
        case Arrival::Ended: ended_failure(failure); return Step::Failed;
        case Arrival::Whole: break;
    }
    partial_size_ = 0;
    report = partial_;
    // Whatever the caller does with the report, its failure's name is shown only once known.
    screen_reader_failure(report.failure, asked_names_);
    const ReaderPass pass = plan_->passes[next_pass_++].pass;
    if (report.magic == READER_MAGIC && report.pass == ReaderPass::Stopped && is_sandbox_cause(report.failure.cause)) {
        kill();
        failure = report.failure;
        return Step::Failed;
    }
    if (report.magic != READER_MAGIC || report.pass != pass || (report.result != 0 && report.result != 1)) {
        kill();
        note_failure(&failure, FailureCause::ReaderBroken);
        return Step::Failed;
    }
    return Step::Done;
}

namespace {

// The outcome of a wait that did not bring data: the readers are killed.
bool wait_failure(WaitOutcome outcome, ReaderProcess* const* readers, int count, ReadFailure& failure) {
    for (int i = 0; i < count; ++i) readers[i]->kill();
    if (outcome == WaitOutcome::TimedOut)
        note_failure(&failure, FailureCause::ReaderTimedOut, nullptr, readers[0]->limit_seconds());
    else
        note_failure(&failure, FailureCause::ReaderCancelled);
    return false;
}

}  // namespace

bool ReaderProcess::next_report(ReaderReport& report, ReadFailure& failure) {
    for (;;) {
        const Step step = poll_report(report, failure);
        if (step != Step::Waiting) return step == Step::Done;
        const WaitOutcome outcome = wait_->wait_readable(&channel_, 1, started_ms_, deadline_ms_);
        if (outcome != WaitOutcome::Ready) {
            ReaderProcess* self = this;
            return wait_failure(outcome, &self, 1, failure);
        }
    }
}

bool run_readers_together(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest* requests, int count, ReadFailure& failure,
                          ReaderReport* reports) {
    constexpr int MAX_READERS = MOST_READERS_SIDE_BY_SIDE;
    if (count < 1 || count > MAX_READERS) return note_failure(&failure, FailureCause::ReaderBroken), false;
    // The pool gets its readers back once all of these have ended, not one by one beside
    // the read, where new readers loading their libraries would take the read's cores.
    struct RefillAfter {
        ReaderPool* pool;
        ~RefillAfter() {
            if (pool != nullptr) pool->refill();
        }
    } refill_after{settings.program.empty() ? settings.pool : nullptr};
    ReaderProcess processes[MAX_READERS];
    ReaderProcess* readers[MAX_READERS];
    bool done[MAX_READERS] = {};
    for (int i = 0; i < count; ++i) {
        readers[i] = &processes[i];
        if (!processes[i].start(settings, arrays_fd, requests[i], failure, false)) return false;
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
            const ReaderProcess::Step step = processes[i].poll_report(report, failure);
            if (step == ReaderProcess::Step::Failed) return fail_all();
            if (step == ReaderProcess::Step::Done) {
                if (report.result != 0) {
                    failure = report.failure;
                    if (reports != nullptr) reports[i] = report;
                    return fail_all();
                }
                if (reports != nullptr) reports[i] = report;
                done[i] = true;
                --left;
                continue;
            }
            fds[waiting++] = processes[i].channel();
        }
        if (waiting == 0) break;
        const WaitOutcome outcome = processes[0].wait().wait_readable(
            fds, waiting, processes[0].started_ms(), processes[0].deadline_ms());
        if (outcome != WaitOutcome::Ready) return wait_failure(outcome, readers, count, failure);
    }
    // Every one has ended before the caller looks at the arrays.
    for (int i = 0; i < count; ++i) processes[i].finish();
    return true;
}

// The reader's end of the channel closed before a whole report: how did it end?
bool ReaderProcess::ended_failure(ReadFailure& failure) {
    int status = 0;
    bool reaped = false;
    if (pid_ > 0) {
        // It is ending; should it linger with its socket closed, it is killed after a
        // moment rather than waited for.
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            if (::poll(&ended, 1, 1000) == 0) kill();
        }
        reaped = reap_child(pid_, &status);
        pid_ = -1;
        if (pool_ != nullptr && refill_) pool_->refill();
    }
    close_fd(pidfd_);
    close_fd(channel_);
    if (reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
        // A stopping call made with signals blocked (a thread's start blocks them all) kills
        // the reader before its handler can report the call.
        note_failure(&failure, FailureCause::SandboxStopped, nullptr, -1);
    } else if (reaped && WIFSIGNALED(status)) {
        note_failure(&failure, FailureCause::ReaderDied, nullptr, WTERMSIG(status));
    } else if (reaped) {
        note_failure(&failure, FailureCause::ReaderBroken, nullptr, WEXITSTATUS(status));
    } else {
        // Reaped already by an ignored SIGCHLD: no status is left to read.
        note_failure(&failure, FailureCause::ReaderDied);
    }
    return false;
}

void ReaderProcess::kill() { kill_child(pid_, pidfd_); }

void ReaderProcess::finish() {
    close_fd(channel_);
    if (pid_ > 0) {
        // A reader that has sent its last report exits on its own; give it that moment
        // before it is killed.
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            if (::poll(&ended, 1, 200) == 0) kill();
        } else {
            kill();
        }
        reap_child(pid_);
        pid_ = -1;
        if (pool_ != nullptr && refill_) pool_->refill();
    }
    close_fd(pidfd_);
}
