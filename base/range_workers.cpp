#include "base/range_workers.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/posix_io.h"

namespace {

struct Range {
    uint32_t first = 0;
    uint32_t last = 0;
};

// A range's end, sent by a worker in one write below PIPE_BUF.
struct RangeReport {
    uint32_t first = 0;
    uint32_t index = 0;
    int32_t code = 0;
    char message[4000] = {};
};
static_assert(sizeof(RangeReport) <= PIPE_BUF);

struct Worker {
    pid_t pid = -1;
    int request_fd = -1;  // ranges to run
    int report_fd = -1;   // their ends
    bool busy = false;
    Range current;
};

[[noreturn]] void work(const RangeJob& job, int requests, int reports) {
    Range range;
    while (read_all(requests, &range, sizeof range) == static_cast<ssize_t>(sizeof range)) {
        RangeStop stop = job.work(range.first, range.last);
        RangeReport report;
        report.first = range.first;
        report.index = stop.index;
        report.code = stop.code;
        std::strncpy(report.message, stop.message.c_str(), sizeof report.message - 1);
        if (write_all(reports, &report, sizeof report) != 0) break;
    }
    ::_exit(0);
}

bool spawn(std::vector<Worker>& workers, size_t slot, const RangeJob& job) {
    int requests[2], reports[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) return false;
    if (::pipe2(reports, O_CLOEXEC) != 0) {
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A worker dies with its caller instead of working on for nobody.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // Only its own pipes stay open, so that it sees the end of its requests.
        for (Worker& w : workers) {
            close_fd(w.request_fd);
            close_fd(w.report_fd);
        }
        ::close(requests[1]);
        ::close(reports[0]);
        work(job, requests[0], reports[1]);
    }
    ::close(requests[0]);
    ::close(reports[1]);
    if (pid < 0) {
        ::close(requests[1]);
        ::close(reports[0]);
        return false;
    }
    workers[slot] = Worker{pid, requests[1], reports[0], false, {}};
    return true;
}

void stop_worker(Worker& w, int* status = nullptr) {
    close_fd(w.request_fd);
    close_fd(w.report_fd);
    if (w.pid > 0) reap_child(w.pid, status);
    w.pid = -1;
    w.busy = false;
}

// Keeps the lower of two failures.
void note(RangeStop& lowest, RangeStop stop) {
    if (stop.code != 0 && (lowest.code == 0 || stop.index < lowest.index)) lowest = std::move(stop);
}

std::vector<Range> ranges_of(const RangeJob& job, int workers) {
    uint32_t size = job.range;
    if (size == 0) size = std::max<uint32_t>(1, job.count / (static_cast<uint32_t>(workers) * 8));
    std::vector<Range> ranges;
    for (uint32_t first = 0; first < job.count; first += std::min(size, job.count - first))
        ranges.push_back({first, first + std::min(size, job.count - first)});
    return ranges;
}

RangeStop run_here(const RangeJob& job, const std::vector<Range>& ranges) {
    uint32_t done = 0;
    for (const Range& range : ranges) {
        RangeStop stop = job.work(range.first, range.last);
        if (stop.code != 0) return stop;
        done += range.last - range.first;
        if (job.progress) job.progress(done);
    }
    return {};
}

RangeStop run_forked(const RangeJob& job, const std::vector<Range>& ranges, size_t count) {
    std::vector<Worker> workers(count);
    RangeStop lowest;
    size_t next = 0;
    uint32_t done = 0;
    // A range above a failure need not run: the outcome is the lower failure anyway.
    const auto wanted = [&](const Range& range) { return lowest.code == 0 || range.first < lowest.index; };
    const auto dispatch = [&](Worker& w) {
        while (next < ranges.size() && wanted(ranges[next])) {
            const Range range = ranges[next];
            if (write_all(w.request_fd, &range, sizeof range) != 0) return;  // its report fd says why
            ++next;
            w.busy = true;
            w.current = range;
            return;
        }
        stop_worker(w);  // nothing left: the worker ends
    };
    for (size_t i = 0; i < count; ++i) {
        if (!spawn(workers, i, job)) {
            if (i == 0) return run_here(job, ranges);  // no worker at all: the work is done here
            workers.resize(i);
            break;
        }
    }
    for (Worker& w : workers) dispatch(w);

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> slots;
        for (size_t i = 0; i < workers.size(); ++i) {
            if (workers[i].report_fd < 0) continue;
            fds.push_back({workers[i].report_fd, POLLIN, 0});
            slots.push_back(i);
        }
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker& w = workers[slots[k]];
            RangeReport report;
            if (w.busy && read_all(w.report_fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report) &&
                report.first == w.current.first) {
                report.message[sizeof report.message - 1] = '\0';
                if (report.code != 0) {
                    note(lowest, {report.index, report.code, report.message});
                } else {
                    done += w.current.last - w.current.first;
                    if (job.progress) job.progress(done);
                }
                w.busy = false;
                dispatch(w);
                continue;
            }
            // The worker died (or broke its reports): its range fails at its first item,
            // and a new worker takes the ranges still to run.
            const bool had_range = w.busy;
            const Range range = w.current;
            int status = 0;
            stop_worker(w, &status);
            if (had_range) {
                const std::string cause = WIFSIGNALED(status)
                                              ? "the worker process died of signal " + std::to_string(WTERMSIG(status))
                                              : "the worker process ended early";
                note(lowest, {range.first, RANGE_WORKER_DIED, cause});
            }
            if (next < ranges.size() && wanted(ranges[next]) && spawn(workers, slots[k], job))
                dispatch(workers[slots[k]]);
        }
    }
    for (Worker& w : workers) stop_worker(w);
    // Ranges no worker could take (none could be started again) run here, as they would
    // have run serially.
    while (next < ranges.size() && wanted(ranges[next])) {
        const Range range = ranges[next++];
        note(lowest, job.work(range.first, range.last));
    }
    return lowest;
}

}  // namespace

RangeStop run_ranges(const RangeJob& job) {
    if (job.count == 0) return {};
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(job.workers, 1)), job.count);
    const std::vector<Range> ranges = ranges_of(job, static_cast<int>(workers));
    if (workers <= 1 || ranges.size() <= 1) return run_here(job, ranges);
    // A worker's pipe closed under a write must fail that write, not end this process.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    RangeStop stop = run_forked(job, ranges, std::min(workers, ranges.size()));
    ::sigaction(SIGPIPE, &before, nullptr);
    return stop;
}

int available_cores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
