#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "base/posix_io.h"
#include "core/messages.h"
#include "text/texts.h"

// Workers are processes, not threads: libnetcdf and the HDF5 library beneath it are not
// thread-safe, and a process keeps a crash, a leak or the memory of a large file to itself.

namespace {

double now_seconds() { return static_cast<double>(monotonic_ms()) / 1000; }

// One file's outcome, sent from a worker to the parent in one write below PIPE_BUF.
struct Outcome {
    uint32_t index = 0;
    int32_t exit_code = 0;
    uint32_t length = 0;  // of the message, without its end
    char message[2036] = {};
};
// A pipe write of at most PIPE_BUF bytes arrives in one piece, so a longer message array has to
// stay within that limit.
static_assert(sizeof(Outcome) <= PIPE_BUF);

std::string stem_of(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b.nc" gives "a.b". A dot at position 0 stays, or ".nc"
    // would leave an empty name.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Writes one file's CSV; the message is ready to print after "velmo-csv: ".
Outcome export_one(const BatchJob& job, const std::string& output, uint32_t index) {
    Outcome result;
    result.index = index;
    const std::string& file = job.files[index];
    ExportRequest request = job.request;
    if (job.with_file) request.file_column = csv_field(file);
    std::string message;
    CsvOutput out;
    out.set_synced(false);  // the parent syncs the whole folder once at the end
    if (overwrites_input(output, file)) {
        result.exit_code = EXIT_WRITE_FAILED;
        message = failure_line(output, DATA_FILE_TARGET_TEXT, "");
    } else if (!out.open(output)) {
        result.exit_code = EXIT_WRITE_FAILED;
        message = failure_line(file + ": " + output, WRITE_FAILED_TEXT, out.error());
    } else if (ExportFailure failed = export_file(file, request, out); failed.exit_code != 0) {
        out.abandon();
        result.exit_code = failed.exit_code;
        message = failed.message;
    } else if (!out.finish()) {
        result.exit_code = EXIT_WRITE_FAILED;
        message = failure_line(file + ": " + output, WRITE_FAILED_TEXT, out.error());
    }
    result.length = static_cast<uint32_t>(std::min(message.size(), sizeof result.message - 1));
    std::memcpy(result.message, message.data(), result.length);
    return result;
}

// The progress line on a terminal and the messages of failed files above it.
class Reporter {
public:
    // Descriptor 2 is standard error. When it is no terminal, show() prints nothing, while
    // failures and the summary still appear.
    Reporter(size_t total, int64_t total_bytes)
        : total_(total), total_bytes_(total_bytes), start_(now_seconds()),
          live_(::isatty(2) == 1) {}

    // Prints the message where the progress line stood; the next show() draws that line again
    // below it.
    void failed(const std::string& message) {
        ++failed_;
        clear();
        std::fprintf(stderr, "velmo-csv: %s\n", message.c_str());
    }
    // Counts failed files too, because summary() subtracts failed_ from done_. A failure without
    // its done() would make the number of written files too low, or wrap it below zero.
    void done(int64_t bytes) {
        ++done_;
        bytes_ += bytes;
    }
    void show() {
        if (!live_) return;
        const double seconds = elapsed();
        const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
        char left[32] = "-";
        // Without a finished file and a rate above zero the time left stays "-", which also keeps
        // a zero out of the division. Example: 100 MB of 725 MB in 20 s is 5 MB/s, so 625 MB need
        // 125 s, shown as "2:05".
        if (rate > 0 && done_ > 0) {
            const long s = static_cast<long>(static_cast<double>(total_bytes_ - bytes_) / rate);
            std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
        }
        std::fprintf(stderr, "\r\033[Kvelmo-csv: %zu/%zu files, %zu failed, %.1f MB/s, %s left",
                     done_, total_, failed_, rate / 1e6, left);
        std::fflush(stderr);
        shown_ = true;
    }
    void summary(const std::string& where) {
        clear();
        std::fprintf(stderr, "velmo-csv: %zu of %zu files written to %s, %zu failed (%.1f s)\n",
                     done_ - failed_, total_, where.c_str(), failed_, elapsed());
    }
    size_t failures() const { return failed_; }

private:
    double elapsed() const { return now_seconds() - start_; }
    void clear() {
        // Returns to the start of the line and erases it, but only if a progress line is there, so
        // redirected output gets no control codes.
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    size_t total_, done_ = 0, failed_ = 0;
    int64_t total_bytes_, bytes_ = 0;
    double start_;
    bool live_, shown_ = false;
};

struct Worker {
    pid_t pid = -1;
    int result_fd = -1;  // the parent reads outcomes
};

// What the workers share with the parent: the next of the pending files to take, and
// the file each worker is on (-1: none). Workers take their files themselves, so none
// waits for the parent between two files: with many workers on small files, a parent
// handing out each file was the limit.
class WorkQueue {
public:
    explicit WorkQueue(size_t workers) : size_((workers + 1) * sizeof(std::atomic<int64_t>)) {
        void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        slots_ = static_cast<std::atomic<int64_t>*>(memory);
        for (size_t i = 0; i <= workers; ++i) new (&slots_[i]) std::atomic<int64_t>(i == 0 ? 0 : -1);
    }
    ~WorkQueue() {
        if (slots_ != nullptr) ::munmap(slots_, size_);
    }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    bool ready() const { return slots_ != nullptr; }
    int64_t take() { return slots_[0].fetch_add(1); }
    int64_t taken() const { return slots_[0].load(); }
    std::atomic<int64_t>& current(size_t worker) { return slots_[worker + 1]; }

private:
    size_t size_;
    std::atomic<int64_t>* slots_ = nullptr;
};

// One outcome as it crosses the pipe: the fixed part, then `length` bytes of message.
size_t record_size(const Outcome& outcome) { return offsetof(Outcome, message) + outcome.length; }

[[noreturn]] void work(const BatchJob& job, const std::vector<std::string>& outputs,
                       const std::vector<uint32_t>& pending, WorkQueue& queue, size_t slot, int results) {
    ::signal(SIGPIPE, SIG_DFL);
    for (int64_t k; (k = queue.take()) < static_cast<int64_t>(pending.size());) {
        const uint32_t index = pending[static_cast<size_t>(k)];
        queue.current(slot).store(index);
        const Outcome outcome = export_one(job, outputs[index], index);
        if (write_all(results, &outcome, record_size(outcome)) != 0) break;
        queue.current(slot).store(-1);
    }
    ::_exit(0);
}

bool spawn(std::vector<Worker>& workers, size_t slot, const BatchJob& job, const std::vector<std::string>& outputs,
           const std::vector<uint32_t>& pending, WorkQueue& queue) {
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0) return false;
    std::fflush(stderr);
    queue.current(slot).store(-1);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A worker dies with velmo-csv, killed or not, instead of finishing its file
        // (or waiting out a stuck reader) for nobody; its reader then dies with it.
        // A parent gone before the prctl has already made this process an orphan.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        for (const Worker& w : workers)
            if (w.result_fd >= 0) ::close(w.result_fd);
        ::close(results[0]);
        work(job, outputs, pending, queue, slot, results[1]);
    }
    ::close(results[1]);
    if (pid < 0) {
        ::close(results[0]);
        return false;
    }
    workers[slot] = Worker{pid, results[0]};
    return true;
}

// Sizes serve only the progress figures, so a path that cannot be examined or is no regular file
// counts as 0 instead of failing.
int64_t size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

int run_parallel(const BatchJob& job, const std::vector<std::string>& outputs,
                 const std::vector<uint32_t>& pending, const std::vector<int64_t>& sizes, Reporter& report) {
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(job.jobs, 1)), pending.size());
    if (count == 0) return 0;
    std::vector<Worker> workers(count);
    WorkQueue queue(count);
    if (!queue.ready()) {
        std::fprintf(stderr, "velmo-csv: cannot start a worker process: %s\n", std::strerror(errno));
        return EXIT_WRITE_FAILED;
    }
    std::vector<bool> reported(job.files.size(), false);
    const auto left = [&] { return queue.taken() < static_cast<int64_t>(pending.size()); };
    for (size_t i = 0; i < count; ++i) {
        if (!spawn(workers, i, job, outputs, pending, queue)) {
            std::fprintf(stderr, "velmo-csv: cannot start a worker process: %s\n", std::strerror(errno));
            if (i == 0) return EXIT_WRITE_FAILED;
            workers.resize(i);
            break;
        }
    }

    // A write of one record below PIPE_BUF is atomic, so a pipe holds whole records only.
    std::vector<char> buffer;
    size_t running = workers.size();
    while (running > 0) {
        std::vector<pollfd> fds;
        std::vector<size_t> worker_of;
        for (size_t i = 0; i < workers.size(); ++i) {
            if (workers[i].result_fd < 0) continue;
            fds.push_back({workers[i].result_fd, POLLIN, 0});
            worker_of.push_back(i);
        }
        report.show();
        if (::poll(fds.data(), fds.size(), 250) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            const size_t slot = worker_of[k];
            Worker& w = workers[slot];
            int available = 0;
            if (::ioctl(w.result_fd, FIONREAD, &available) == 0 && available > 0) {
                buffer.resize(static_cast<size_t>(available));
                const ssize_t got = read_all(w.result_fd, buffer.data(), buffer.size());
                for (size_t at = 0; got > 0 && at + offsetof(Outcome, message) <= static_cast<size_t>(got);) {
                    Outcome outcome;
                    std::memcpy(&outcome.index, buffer.data() + at, sizeof outcome.index);
                    std::memcpy(&outcome.exit_code, buffer.data() + at + offsetof(Outcome, exit_code),
                                sizeof outcome.exit_code);
                    std::memcpy(&outcome.length, buffer.data() + at + offsetof(Outcome, length),
                                sizeof outcome.length);
                    if (outcome.length >= sizeof outcome.message ||
                        at + record_size(outcome) > static_cast<size_t>(got) || outcome.index >= job.files.size() ||
                        reported[outcome.index])
                        break;  // not a record a worker writes: the worker's file fails below
                    std::memcpy(outcome.message, buffer.data() + at + offsetof(Outcome, message), outcome.length);
                    outcome.message[outcome.length] = '\0';
                    at += record_size(outcome);
                    reported[outcome.index] = true;
                    if (outcome.exit_code != 0) report.failed(outcome.message);
                    report.done(sizes[outcome.index]);
                }
                continue;
            }
            // Nothing more will come: the worker ended, its work done or not.
            close_fd(w.result_fd);
            int status = 0;
            reap_child(w.pid, &status);
            --running;
            const int64_t current = queue.current(slot).load();
            if (current >= 0 && !reported[static_cast<size_t>(current)]) {
                const std::string cause = WIFSIGNALED(status)
                                              ? "the worker process died of signal " + std::to_string(WTERMSIG(status))
                                              : "the worker process ended early";
                reported[static_cast<size_t>(current)] = true;
                report.failed(failure_line(job.files[static_cast<size_t>(current)], READ_FAILED_TEXT, cause));
                report.done(sizes[static_cast<size_t>(current)]);
            }
            // A new worker takes the rest.
            if (left() && spawn(workers, slot, job, outputs, pending, queue)) ++running;
        }
    }
    for (Worker& w : workers) {
        if (w.pid > 0 && w.result_fd >= 0) {
            close_fd(w.result_fd);
            reap_child(w.pid);
        }
    }
    // A file taken by a worker that died before it could say so, or left when no new
    // worker could start, fails too: none goes unreported.
    for (const uint32_t index : pending) {
        if (reported[index]) continue;
        report.failed(failure_line(job.files[index], READ_FAILED_TEXT, "the worker process ended early"));
        report.done(sizes[index]);
    }
    return 0;
}

}  // namespace

// The folder of the input is dropped: "in/x.nc" gives "x.csv", or "x-levels.csv" for levels.
std::string output_name(const std::string& input, bool levels) {
    return stem_of(input) + (levels ? "-levels.csv" : ".csv");
}

// The affinity mask comes first because it respects limits set on this process; the count of
// online processors is the fallback when the mask cannot be read.
int default_jobs() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int run_batch(const BatchJob& job) {
    std::vector<int64_t> sizes;
    int64_t total_bytes = 0;
    for (const std::string& file : job.files) total_bytes += sizes.emplace_back(size_of(file));
    Reporter report(job.files.size(), total_bytes);

    if (job.out_dir.empty()) {
        // One output in the order given: one file after the other.
        for (const std::string& file : job.files) {
            if (overwrites_input(job.output, file)) {
                std::fprintf(stderr, "velmo-csv: %s\n",
                             failure_line(job.output, DATA_FILE_TARGET_TEXT, "").c_str());
                return EXIT_WRITE_FAILED;
            }
        }
        CsvOutput out;
        if (!out.open(job.output)) {
            std::fprintf(stderr, "velmo-csv: %s\n",
                         failure_line(job.output, WRITE_FAILED_TEXT, out.error()).c_str());
            return EXIT_WRITE_FAILED;
        }
        // One header at the top, not one per file.
        if (job.request.header) out.append(header_line(job.request, job.with_file));
        for (size_t i = 0; i < job.files.size(); ++i) {
            report.show();
            ExportRequest request = job.request;
            request.header = false;
            if (job.with_file) request.file_column = csv_field(job.files[i]);
            ExportFailure failed = export_file(job.files[i], request, out);
            if (failed.exit_code != 0) report.failed(failed.message);
            report.done(sizes[i]);
        }
        if (!out.finish()) {
            report.summary(job.output == "-" ? "standard output" : job.output);
            std::fprintf(stderr, "velmo-csv: %s\n",
                         failure_line(job.output, WRITE_FAILED_TEXT, out.error()).c_str());
            return EXIT_WRITE_FAILED;
        }
        report.summary(job.output == "-" ? "standard output" : job.output);
        return report.failures() == 0 ? 0 : EXIT_SOME_FAILED;
    }

    if (int err = make_folders(job.out_dir); err != 0) {
        std::fprintf(stderr, "velmo-csv: %s\n",
                     failure_line(job.out_dir, WRITE_FAILED_TEXT, std::strerror(err)).c_str());
        return EXIT_WRITE_FAILED;
    }
    // Two inputs of the same name in different folders would overwrite each other's
    // output: the later ones are refused, so nothing written is lost.
    std::vector<std::string> outputs;
    std::vector<uint32_t> pending;
    std::map<std::string, uint32_t> first_with;
    const std::string folder = job.out_dir.back() == '/' ? job.out_dir : job.out_dir + "/";
    for (uint32_t i = 0; i < job.files.size(); ++i) {
        outputs.push_back(folder + output_name(job.files[i], job.request.levels));
        auto [seen, fresh] = first_with.emplace(outputs.back(), i);
        if (fresh) {
            pending.push_back(i);
            continue;
        }
        report.failed(job.files[i] + ": not written to " + outputs.back() + " (" +
                      job.files[seen->second] + " has the same name and is written there)");
        report.done(sizes[i]);
    }
    // Each worker looks its output's name up before writing it. A name the folder lacks
    // is looked up under the folder's lock, the lock each worker's link of a finished
    // output takes too: with many workers they queue there. Looked up here first, the
    // names are in the kernel's cache, found or known missing without the lock.
    for (const uint32_t i : pending) {
        struct stat ignored;
        ::lstat(outputs[i].c_str(), &ignored);
    }
    ::signal(SIGPIPE, SIG_IGN);  // a dead worker's pipe must not end the whole run
    if (int failed = run_parallel(job, outputs, pending, sizes, report); failed != 0) return failed;
    // One sync of the file system for all outputs instead of one per file.
    const int folder_fd = ::open(job.out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0 || ::syncfs(folder_fd) != 0) {
        report.summary(job.out_dir);
        std::fprintf(stderr, "velmo-csv: %s\n",
                     failure_line(job.out_dir, WRITE_FAILED_TEXT, std::strerror(errno)).c_str());
        if (folder_fd >= 0) ::close(folder_fd);
        return EXIT_WRITE_FAILED;
    }
    ::close(folder_fd);
    report.summary(job.out_dir);
    return report.failures() == 0 ? 0 : EXIT_SOME_FAILED;
}
