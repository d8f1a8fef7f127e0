#pragma once
// Shared pieces of the benchmark program: its inputs, the viewer they load, and the
// registration of each group of benchmarks.

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/browse.h"

#include "client/reader_settings.h"

class ReaderPool;

struct BenchInputs {
    std::string max_float;   // 9999 x 1999, float level variables
    std::string max_packed;  // 9999 x 1999, packed 16-bit level variables
    std::string typical;     // 300 x 500
    std::string tiny;        // 1 x 1: the memory base
    std::string max_nc4;     // max_float as netCDF-4 (nccopy -k nc4); empty: not measured
    std::string max_nc4z;    // the same, deflated (nccopy -d1)
    std::string temp_dir;    // where write_text_file writes
    bool smoke = false;      // every benchmark once, targets not judged
    // The split of the viewer's level reads, as ReaderSettings has it: by size (the
    // program's), or forced, for the crossover measurements.
    SideBySide side_by_side = SideBySide::BySize;
    int readers = 0;
};

const BenchInputs& bench_inputs();
BenchInputs& mutable_bench_inputs();  // filled once by main, before registration

// The program's readers started ahead of time, as the viewer owns one pool. Every row that
// models the viewer sets it in its datasets and keeps it at the viewer's counts.
ReaderPool& bench_readers();
// The viewer's counts, each reached and then waited for (untimed): while the open dialog
// is up, and once `path` has loaded (readers for a file read by readers, none otherwise).
void readers_as_at_open();
void readers_as_after_load(const std::string& path);
// Until every reader of the pool waits for its request, set up, as the viewer's readers do
// by the time the user has picked a file or a row. At most 2 s.
void wait_until_readers_ready();
// True when the process is blocked receiving on its socket, which a reader does only once
// it has loaded its libraries and set the library up.
bool reader_waits_for_request(pid_t pid);

// Every benchmark measures wall time, the time a user waits; in smoke mode it runs once.
benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b,
                                          benchmark::TimeUnit unit);

// On a loaded viewer: the first selection reads the level data, then the profile with the
// most levels is selected (the level window at the top). False when the read fails.
bool select_longest_profile(Viewer& viewer);
// One side of a paired measurement: `timed` is measured; `before` and `after` run around
// it untimed (taking and releasing buffers). When `then_timed` is set, `between` runs
// untimed after `timed` and `then_timed` is measured too (a load, then the first selection
// once the user has had time to pick a row).
struct PairedSide {
    std::function<bool()> timed;
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
    std::function<void()> between = [] {};
    std::function<bool()> then_timed = nullptr;
};
// Runs the baseline and the figure in turn, alternating which goes first, and reports the
// median of the per-pair ratios figure / baseline as the counter "paired_ratio". Both
// sides of a pair meet the same moment of a shared, noisy machine.
void run_paired(benchmark::State& state, const PairedSide& baseline, const PairedSide& figure);

// Loads `path`, reads the level data by a first selection, then selects the profile with
// the most levels (the level window at the top). False when any step fails.
bool open_and_select(Viewer& viewer, const std::string& path);
// The max float file so prepared, made at the first use, outside any timed region.
Viewer& loaded_viewer();
// The selected profile's count of levels whose pressure is not MISSING_VALUE.
int selected_valid_levels();

// load_dataset of `path` per iteration, the arrays released untimed.
void load_dataset_bench(benchmark::State& state, const std::string& path);
// The same into datasets served by `pool`, with `between` run untimed after each load.
void load_dataset_bench_with(benchmark::State& state, const std::string& path, ReaderPool* pool,
                             const std::function<void()>& between);
// The four header variables of `path`, each in one whole-variable call, as loading reads them.
bool bare_header_read(const std::string& path);
// The opens and closes of load_dataset's four passes, then the header read: the floor of
// any loading that keeps the four passes.
bool bare_four_pass_read(const std::string& path);

// Each group registers its benchmarks with Google Benchmark.
void register_reader_benchmarks(const BenchInputs& inputs);  // the netCDF-4 files
void register_read_benchmarks(const BenchInputs& inputs);
void register_text_benchmarks(const BenchInputs& inputs);
void register_paint_benchmarks(const BenchInputs& inputs);  // empty without Qt
void register_export_benchmarks(const BenchInputs& inputs);  // velmo --export-png
void register_raw_chunk_benchmarks(const BenchInputs& inputs);  // the reader's deflated level read
void register_figure_kind_benchmarks(const BenchInputs& inputs);  // velmo --figure section, map
void register_figure_window_benchmarks(const BenchInputs& inputs);  // the viewer's figure window

// Memory figures measured in child processes of this program (see memory_probe.cpp).
struct IdleMemory {
    long total_kib = -1;  // the viewer's private memory and its readers'
    int readers = 0;      // readers kept ready
    long readers_kib = 0;
};
struct MemoryFigures {
    bool ok = false;
    std::string error;
    long base_rss_kib = 0;       // 1 x 1 file, after load_dataset
    long base_selected_kib = 0;  // 1 x 1 file, after the first selection
    long base_hwm_kib = 0;       // 1 x 1 file, peak after the first selection
    long loaded_rss_kib = 0;     // max float file, after load_dataset, nothing selected
    long selected_rss_kib = 0;   // max float file, after the first selection
    long packed_hwm_kib = 0;     // max packed file, peak up to the end of the first selection
    // Max netCDF-4 file: the peak of the viewer and its reader process together, up to
    // the end of the first selection, and that of a bare read of the seven variables.
    long nc4_peak_kib = 0;
    long nc4_bare_peak_kib = 0;
    // The same for the max float (classic), netCDF-4 and deflated netCDF-4 files, the
    // readers of the first selection each counted by its private memory.
    struct Peak {
        std::string tag;
        long peak_kib = 0, bare_kib = 0, readers_kib = 0;
        int readers = 0;
    };
    std::vector<Peak> peaks;
    // At rest after loading and one selection, the readers kept ready set up: the private
    // memory of the viewer and of those readers, max float (classic) and max netCDF-4.
    IdleMemory idle_classic;
    IdleMemory idle_nc4;
};
MemoryFigures measure_memory(const BenchInputs& inputs);
// The child's side: loads `path`, selects the first profile, prints what the OS counted.
int run_memory_probe(const std::string& path);
// The memory of the reader processes of the last level read beyond the arrays' pages,
// which touch_level_pages makes count in the probe itself.
long reader_private_kib(const ProfileDataset& dataset);
// A field of /proc/PID/status (KiB for the sizes), -1 when it is not there.
long process_status_field(pid_t pid, const std::string& field);
// Private_Clean + Private_Dirty of /proc/PID/smaps_rollup: resident pages only this
// process maps. -1 when it cannot be read.
long process_private_kib(pid_t pid);
// The viewer at rest on `path`: loaded with the viewer's ready readers, one selection
// made, its readers set up again; prints the private memory of it and of its readers.
int run_idle_memory_probe(const std::string& path);
// What a reader waiting for its request maps of its libraries (its RssFile).
long reader_library_kib();
void touch_level_pages(const ProfileDataset& dataset);
// The same for a netCDF-4 file (`bare`: the bare read of the seven variables instead).
int run_reader_memory_probe(const std::string& path, bool bare);
// Fills the netCDF-4 figures; false with `error` when a probe fails.
bool measure_reader_memory(const BenchInputs& inputs, MemoryFigures& figures);

// The median wall time of each benchmark, by its registered name.
struct Measured {
    std::vector<double> samples;  // seconds per iteration, one per repetition
    double median = -1;           // seconds; from the median aggregate when there is one
    double page_faults = -1;      // per iteration, where the benchmark counts them
    double paired_ratio = -1;     // for the paired benchmarks
    std::vector<double> paired_samples;
    std::string error;
};
using Results = std::map<std::string, Measured>;

// Collects every run and prints one progress line per benchmark on stderr.
class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    Results finish();  // medians of benchmarks that reported no aggregate

private:
    Results results_;
};

// The one table: each figure's median, its ratio to the baseline of the same run, the
// target and whether it is met. Markdown, so bench/README.md can hold it as printed.
void print_table(const Results& results, const MemoryFigures& memory, bool smoke);
