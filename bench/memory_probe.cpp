// Resident memory as the kernel counts it (VmRSS, and its peak VmHWM), each file measured
// in a fresh child process of this program so that peaks of different files never mix.
// Level arrays that reader processes wrote are touched first, so that they count, and the
// readers' own memory is added (bounded from above by their largest peak, less the library
// pages that an idle reader maps). The viewer at rest is measured by the pages only it or
// one of its readers maps (Private_* in smaps_rollup).

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "client/reader_client.h"
#include "client/reader_pool.h"
#include "client/reader_spawn.h"
#include "core/profile_ranges.h"

namespace {

struct Status {
    long rss_kib = -1;
    long hwm_kib = -1;
};

Status read_status() {
    Status status;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) status.rss_kib = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) status.hwm_kib = std::stol(line.substr(6));
    }
    return status;
}

// Runs `velmo_bench MODE path` and returns what it printed; false with `error` when it
// failed.
bool run_probe(const char* mode, const std::string& path, std::string& output, std::string& error) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        error = "error: pipe failed";
        return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        error = "error: fork failed";
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        const char* argv[] = {"velmo_bench", mode, path.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "error: the memory probe of " + path + " failed: " + output;
        return false;
    }
    return true;
}

struct ProbeResult {
    bool ok = false;
    long loaded_rss = 0, selected_rss = 0, hwm = 0;
};

ProbeResult probe(const std::string& path, std::string& error) {
    ProbeResult result;
    std::string output;
    if (!run_probe("--memory-probe", path, output, error)) return result;
    if (std::sscanf(output.c_str(), "loaded_rss_kib=%ld selected_rss_kib=%ld hwm_kib=%ld",
                    &result.loaded_rss, &result.selected_rss, &result.hwm) != 3) {
        error = "error: unexpected memory probe output: " + output;
        return result;
    }
    result.ok = true;
    return result;
}

bool idle_probe(const std::string& path, IdleMemory& idle, std::string& error) {
    std::string output;
    if (!run_probe("--memory-probe-idle", path, output, error)) return false;
    if (std::sscanf(output.c_str(), "private_kib=%ld readers=%d readers_private_kib=%ld", &idle.total_kib,
                    &idle.readers, &idle.readers_kib) != 3) {
        error = "error: unexpected memory probe output: " + output;
        return false;
    }
    return true;
}

}  // namespace

long process_status_field(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = field + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

long process_private_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    long kib = -1;
    while (std::getline(in, line)) {
        for (const char* key : {"Private_Clean:", "Private_Dirty:"})
            if (line.rfind(key, 0) == 0) kib = std::max(0L, kib) + std::stol(line.substr(std::strlen(key)));
    }
    return kib;
}

bool reader_waits_for_request(pid_t pid) {
    // The first field is the number of the call it is blocked in, or "running".
    std::ifstream syscall_in("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    if (syscall_in >> call) return call == std::to_string(SYS_recvmsg);
    // Where the kernel does not show the call, where it sleeps tells the same.
    std::ifstream wchan_in("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    if (!(wchan_in >> wchan) || wchan == "0") return true;  // nothing to go by: not waited for
    return wchan.rfind("unix_stream", 0) == 0;
}

long reader_library_kib() {
    SpawnedReader reader;
    if (!spawn_reader(reader)) return 0;
    long kib = 0;
    for (const int64_t until = monotonic_ms() + 2000; monotonic_ms() < until; ::usleep(1000)) {
        if (reader_waits_for_request(reader.pid)) {
            kib = std::max(0L, process_status_field(reader.pid, "RssFile"));
            break;
        }
    }
    end_reader(reader);
    return kib;
}

long reader_private_kib(const ProfileDataset& d) {
    const int readers = level_read_readers(d);
    if (readers == 0) return 0;
    // Each reader's peak counts the pages of the arrays it wrote (its share of them),
    // which the probe counts too once it has touched them, and the library pages it maps,
    // which are page cache this process maps too; what is left is its own. The largest
    // reader's peak, less the smallest share, stands for every one: a bound from above.
    uint64_t smallest = uint64_t{LEVEL_VARIABLE_COUNT} * d.n_prof * d.n_levels * sizeof(float);
    if (readers > 1) {
        const int cores = std::min(usable_cores(), SIDE_BY_SIDE_MOST_USEFUL);
        for (const LevelShare& share : level_shares(d.n_prof, d.level_chunk_profiles, ALL_LEVEL_VARIABLES, cores)) {
            const ProfileRange r = resolved_range(share.range, d.n_prof);
            smallest = std::min<uint64_t>(smallest, uint64_t{r.last - r.first} * d.n_levels * sizeof(float) *
                                                         static_cast<uint64_t>(std::popcount(share.variables)));
        }
    }
    struct rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    return readers * std::max(0L, children.ru_maxrss - static_cast<long>(smallest / 1024) - reader_library_kib());
}

void touch_level_pages(const ProfileDataset& d) {
    const size_t values = size_t{d.n_prof} * d.n_levels;
    volatile float sum = 0;
    for (const DataArray<float>* a : {&d.levels[PRES], &d.levels[TEMP], &d.levels[PSAL]})
        for (size_t i = 0; i < values; i += 1024) sum = sum + (*a)[i];
}

int run_memory_probe(const std::string& path) {
    Viewer viewer;
    std::string summary;
    if (load_dataset(viewer.dataset, path, summary) != LoadResult::Loaded) {
        std::printf("load_dataset failed\n");
        return 1;
    }
    start_browsing(viewer);
    const Status loaded = read_status();
    if (select_row(viewer, 1) != BrowseResult::Changed) {
        std::printf("the first selection failed\n");
        return 1;
    }
    // Pages a reader process wrote count here once touched; its own memory is added.
    touch_level_pages(viewer.dataset);
    const Status selected = read_status();
    const long readers = reader_private_kib(viewer.dataset);
    std::printf("loaded_rss_kib=%ld selected_rss_kib=%ld hwm_kib=%ld\n", loaded.rss_kib,
                selected.rss_kib + readers, selected.hwm_kib + readers);
    release_dataset(viewer.dataset);
    return 0;
}

int run_idle_memory_probe(const std::string& path) {
    Viewer viewer;
    viewer.dataset.reader.pool = &bench_readers();
    readers_as_at_open();
    std::string summary;
    if (load_dataset(viewer.dataset, path, summary) != LoadResult::Loaded) {
        std::printf("load_dataset failed\n");
        return 1;
    }
    readers_as_after_load(path);
    start_browsing(viewer);
    if (select_row(viewer, 1) != BrowseResult::Changed) {
        std::printf("the first selection failed\n");
        return 1;
    }
    // The readers that replaced those of the selection set themselves up while the user
    // looks at the profile; the pages the selection's readers wrote count once touched.
    wait_until_readers_ready();
    touch_level_pages(viewer.dataset);
    const std::vector<pid_t> readers = bench_readers().pids();
    long readers_kib = 0;
    for (pid_t pid : readers) readers_kib += std::max(0L, process_private_kib(pid));
    const long own_kib = process_private_kib(::getpid());
    if (own_kib < 0) {
        std::printf("/proc/self/smaps_rollup cannot be read\n");
        return 1;
    }
    std::printf("private_kib=%ld readers=%zu readers_private_kib=%ld\n", own_kib + readers_kib, readers.size(),
                readers_kib);
    release_dataset(viewer.dataset);
    return 0;
}

MemoryFigures measure_memory(const BenchInputs& inputs) {
    MemoryFigures figures;
    ProbeResult tiny = probe(inputs.tiny, figures.error);
    if (!tiny.ok) return figures;
    ProbeResult full = probe(inputs.max_float, figures.error);
    if (!full.ok) return figures;
    ProbeResult packed = probe(inputs.max_packed, figures.error);
    if (!packed.ok) return figures;
    figures.base_rss_kib = tiny.loaded_rss;
    figures.base_selected_kib = tiny.selected_rss;
    figures.base_hwm_kib = tiny.hwm;
    figures.loaded_rss_kib = full.loaded_rss;
    figures.selected_rss_kib = full.selected_rss;
    figures.packed_hwm_kib = packed.hwm;
    if (!idle_probe(inputs.max_float, figures.idle_classic, figures.error)) return figures;
    if (!inputs.max_nc4.empty() && !idle_probe(inputs.max_nc4, figures.idle_nc4, figures.error)) return figures;
    figures.ok = true;
    return figures;
}
