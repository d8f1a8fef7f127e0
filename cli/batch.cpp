#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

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
    char message[2040] = {};
};
static_assert(sizeof(Outcome) <= PIPE_BUF);

template <class T>
bool write_whole(int fd, const T& value) {
    return write_all(fd, &value, sizeof value) == 0;
}

template <class T>
bool read_whole(int fd, T& value) {
    return read_all(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

std::string stem_of(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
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
    std::strncpy(result.message, message.c_str(), sizeof result.message - 1);
    return result;
}

// The progress line on a terminal and the messages of failed files above it.
class Reporter {
public:
    Reporter(size_t total, int64_t total_bytes)
        : total_(total), total_bytes_(total_bytes), start_(now_seconds()),
          live_(::isatty(2) == 1) {}

    void failed(const std::string& message) {
        ++failed_;
        clear();
        std::fprintf(stderr, "velmo-csv: %s\n", message.c_str());
    }
    void done(int64_t bytes) {
        ++done_;
        bytes_ += bytes;
    }
    void show() {
        if (!live_) return;
        const double seconds = elapsed();
        const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
        char left[32] = "-";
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
    int request_fd = -1;  // the parent writes file indexes
    int result_fd = -1;   // the parent reads outcomes
    int64_t current = -1;
};

[[noreturn]] void work(const BatchJob& job, const std::vector<std::string>& outputs, int requests,
                       int results) {
    ::signal(SIGPIPE, SIG_DFL);
    uint32_t index = 0;
    while (read_whole(requests, index)) {
        if (index >= job.files.size()) break;
        const Outcome outcome = export_one(job, outputs[index], index);
        if (!write_whole(results, outcome)) break;
    }
    ::_exit(0);
}

bool spawn(std::vector<Worker>& workers, size_t index, const BatchJob& job,
           const std::vector<std::string>& outputs) {
    int requests[2], results[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) return false;
    if (::pipe2(results, O_CLOEXEC) != 0) {
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A worker dies with velmo-csv, killed or not, instead of finishing its file
        // (or waiting out a stuck reader) for nobody; its reader then dies with it.
        // A parent gone before the prctl has already made this process an orphan.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // Only its own pipes stay open, so each worker sees the end of its requests.
        for (const Worker& w : workers) {
            if (w.request_fd >= 0) ::close(w.request_fd);
            if (w.result_fd >= 0) ::close(w.result_fd);
        }
        ::close(requests[1]);
        ::close(results[0]);
        work(job, outputs, requests[0], results[1]);
    }
    ::close(requests[0]);
    ::close(results[1]);
    if (pid < 0) {
        ::close(requests[1]);
        ::close(results[0]);
        return false;
    }
    workers[index] = Worker{pid, requests[1], results[0], -1};
    return true;
}

int64_t size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

int run_parallel(const BatchJob& job, const std::vector<std::string>& outputs,
                 std::vector<uint32_t> pending, const std::vector<int64_t>& sizes, Reporter& report) {
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(job.jobs, 1)), pending.size());
    std::vector<Worker> workers(count);
    size_t next = 0;
    auto dispatch = [&](Worker& w) {
        if (next < pending.size()) {
            const uint32_t index = pending[next];
            if (write_whole(w.request_fd, index)) {
                w.current = index;
                ++next;
                return;
            }
        }
        w.current = -1;
        ::close(w.request_fd);  // no more work: the worker ends
        w.request_fd = -1;
    };
    for (size_t i = 0; i < count; ++i) {
        if (!spawn(workers, i, job, outputs)) {
            std::fprintf(stderr, "velmo-csv: cannot start a worker process: %s\n", std::strerror(errno));
            if (i == 0) return EXIT_WRITE_FAILED;
            workers.resize(i);
            break;
        }
    }
    for (Worker& w : workers) dispatch(w);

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
            Worker& w = workers[worker_of[k]];
            Outcome outcome;
            if (read_whole(w.result_fd, outcome) && outcome.index < job.files.size()) {
                outcome.message[sizeof outcome.message - 1] = '\0';
                if (outcome.exit_code != 0) report.failed(outcome.message);
                report.done(sizes[outcome.index]);
                dispatch(w);
                continue;
            }
            // The worker died: its file fails, and a new worker takes the rest.
            ::close(w.result_fd);
            w.result_fd = -1;
            if (w.request_fd >= 0) ::close(w.request_fd);
            w.request_fd = -1;
            int status = 0;
            reap_child(w.pid, &status);
            --running;
            if (w.current >= 0) {
                const std::string cause = WIFSIGNALED(status)
                                              ? "the worker process died of signal " + std::to_string(WTERMSIG(status))
                                              : "the worker process ended early";
                report.failed(failure_line(job.files[w.current], READ_FAILED_TEXT, cause));
                report.done(sizes[w.current]);
                w.current = -1;
            }
            if (next < pending.size() && spawn(workers, worker_of[k], job, outputs)) {
                ++running;
                dispatch(workers[worker_of[k]]);
            }
        }
    }
    for (Worker& w : workers) {
        if (w.pid > 0 && w.result_fd >= 0) {
            ::close(w.result_fd);
            if (w.request_fd >= 0) ::close(w.request_fd);
            reap_child(w.pid);
        }
    }
    return 0;
}

}  // namespace

std::string output_name(const std::string& input, bool levels) {
    return stem_of(input) + (levels ? "-levels.csv" : ".csv");
}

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
