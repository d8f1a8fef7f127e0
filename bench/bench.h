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

struct BenchInputs {
    std::string max_float;   // 9999 x 1999, float level variables
    std::string max_packed;  // 9999 x 1999, packed 16-bit level variables
    std::string typical;     // 300 x 500
    std::string tiny;        // 1 x 1: the memory base
    std::string max_nc4;     // max_float as netCDF-4 (nccopy -k nc4); empty: not measured
    std::string max_nc4z;    // the same, deflated (nccopy -d1)
    std::string temp_dir;    // where write_text_file writes
    bool smoke = false;      // every benchmark once, targets not judged
};

const BenchInputs& bench_inputs();
BenchInputs& mutable_bench_inputs();  // filled once by main, before registration

// Every benchmark measures wall time, the time a user waits; in smoke mode it runs once.
benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b,
                                          benchmark::TimeUnit unit);

// On a loaded viewer: the first selection reads the level data, then the profile with the
// most levels is selected (the level window at the top). False when the read fails.
bool select_longest_profile(Viewer& viewer);
// One side of a paired measurement: `timed` is measured; `before` and `after` run around
// it untimed (taking and releasing buffers).
struct PairedSide {
    std::function<bool()> timed;
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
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
// The same, with `between` run untimed after each load.
void load_dataset_bench_with(benchmark::State& state, const std::string& path,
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

// Memory figures measured in child processes of this program (see memory_probe.cpp).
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
};
MemoryFigures measure_memory(const BenchInputs& inputs);
// The child's side: loads `path`, selects the first profile, prints what the OS counted.
int run_memory_probe(const std::string& path);
// The memory of the reader processes of the last level read beyond the arrays' pages,
// which touch_level_pages makes count in the probe itself.
long reader_private_kib(const ProfileDataset& dataset);
// A field of /proc/PID/status (KiB for the sizes), -1 when it is not there.
long process_status_field(pid_t pid, const std::string& field);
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
