// Loading and the first selection of the max file as netCDF-4, plain and deflated, which
// the viewer reads in its reader process, beside the bare libnetcdf reads in this one.

#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench.h"
#include "argo/level_reader.h"
#include "core/dataset.h"
#include "client/reader_pool.h"

using benchmark::RegisterBenchmark;

namespace {

struct Floats {
    std::unique_ptr<float[]> data[3];
};

// The seven variables as the viewer needs them: the four header variables, then PRES, TEMP
// and PSAL in one whole-variable call each into arrays taken without clearing.
bool bare_seven_read(const std::string& path, Floats& out) {
    if (!bare_header_read(path)) return false;
    int ncid = 0, dim = 0;
    size_t n_prof = 0, n_levels = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    bool ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n_prof) == NC_NOERR &&
              nc_inq_dimid(ncid, "N_LEVELS", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n_levels) == NC_NOERR;
    static const char* const names[3] = {"PRES", "TEMP", "PSAL"};
    for (int k = 0; k < 3 && ok; ++k) {
        int varid = 0;
        if (!out.data[k]) out.data[k] = std::make_unique_for_overwrite<float[]>(n_prof * n_levels);
        ok = nc_inq_varid(ncid, names[k], &varid) == NC_NOERR &&
             nc_get_var_float(ncid, varid, out.data[k].get()) == NC_NOERR;
    }
    return nc_close(ncid) == NC_NOERR && ok;
}

// The viewer's dataset, served by the program's readers.
std::shared_ptr<ProfileDataset> viewer_dataset() {
    auto dataset = std::make_shared<ProfileDataset>();
    dataset->reader.pool = &bench_readers();
    dataset->reader.side_by_side = bench_inputs().side_by_side;
    dataset->reader.readers = bench_inputs().readers;
    return dataset;
}

bool load(ProfileDataset& dataset, const std::string& path) {
    std::string summary;
    return load_dataset(dataset, path, summary) == LoadResult::Loaded;
}

// The load and the first selection as the viewer meets them: the reader of the open dialog
// ready for the load, then those the viewer keeps after it, set up in the moment the user
// takes to pick a row (untimed).
PairedSide load_then_select(const std::string& path) {
    auto dataset = viewer_dataset();
    PairedSide side{[path, dataset] { return load(*dataset, path); }, readers_as_at_open,
                    [dataset] { release_dataset(*dataset); }};
    side.between = [path] { readers_as_after_load(path); };
    side.then_timed = [dataset] { return read_dataset_levels(*dataset) == 0; };
    return side;
}

void paired_load(benchmark::State& state, const std::string& path) {
    auto dataset = viewer_dataset();
    PairedSide baseline{[path] { return bare_header_read(path); }};
    PairedSide figure{[path, dataset] { return load(*dataset, path); }, readers_as_at_open,
                      [dataset] { release_dataset(*dataset); }};
    run_paired(state, baseline, figure);
}

void paired_load_select(benchmark::State& state, const std::string& path) {
    auto floats = std::make_shared<Floats>();
    PairedSide baseline{[path, floats] { return bare_seven_read(path, *floats); }, [] {},
                        [floats] { *floats = Floats{}; }};
    run_paired(state, baseline, load_then_select(path));
}

void load_select(benchmark::State& state, const std::string& path) {
    readers_as_at_open();
    for (auto _ : state) {
        ProfileDataset dataset;
        dataset.reader.pool = &bench_readers();
        bool ok = load(dataset, path);
        state.PauseTiming();
        readers_as_after_load(path);
        state.ResumeTiming();
        ok = ok && read_dataset_levels(dataset) == 0;
        state.PauseTiming();
        release_dataset(dataset);
        readers_as_at_open();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("load or first selection failed");
            break;
        }
    }
}

// The first selection alone, its readers ready as the viewer has them: the time a user
// waits after the click, against the reader wait's box.
void first_selection_alone(benchmark::State& state, const std::string& path) {
    readers_as_at_open();
    for (auto _ : state) {
        state.PauseTiming();
        const auto held = viewer_dataset();
        ProfileDataset& dataset = *held;
        bool ok = load(dataset, path);
        readers_as_after_load(path);
        state.ResumeTiming();
        ok = ok && read_dataset_levels(dataset) == 0;
        state.PauseTiming();
        release_dataset(dataset);
        readers_as_at_open();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("load or first selection failed");
            break;
        }
    }
}

void seven_read(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        Floats floats;
        if (!bare_seven_read(path, floats)) {
            state.SkipWithError("the bare read failed");
            break;
        }
        state.PauseTiming();
        floats = Floats{};
        state.ResumeTiming();
    }
}

// load_dataset as the viewer meets it: the reader started with the open dialog is ready.
void ready_load(benchmark::State& state, const std::string& path) {
    readers_as_at_open();
    load_dataset_bench_with(state, path, &bench_readers(), readers_as_at_open);
}

// load_dataset as velmo-csv and `velmo FILE` meet it: no reader has been started ahead.
void cold_load(benchmark::State& state, const std::string& path) {
    bench_readers().keep_ready(0);
    load_dataset_bench_with(state, path, &bench_readers(), [] {});
}

void four_pass_read(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (!bare_four_pass_read(path)) {
            state.SkipWithError("the four-pass read failed");
            break;
        }
    }
}

void header_read(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (!bare_header_read(path)) {
            state.SkipWithError("the header read failed");
            break;
        }
    }
}

void register_file(const std::string& tag, const std::string& path) {
    using benchmark::RegisterBenchmark;
    auto name = [&tag](const char* what) { return std::string(what) + "/" + tag; };
    auto longer = [](benchmark::internal::Benchmark* b) { return bench_inputs().smoke ? b : b->MinTime(2.0); };
    configure(RegisterBenchmark(name("bare_header_read").c_str(), header_read, path), benchmark::kMillisecond);
    configure(RegisterBenchmark(name("bare_four_pass_read").c_str(), four_pass_read, path), benchmark::kMillisecond);
    configure(RegisterBenchmark(name("load_dataset").c_str(), ready_load, path), benchmark::kMillisecond);
    configure(RegisterBenchmark(name("cold_load_dataset").c_str(), cold_load, path), benchmark::kMillisecond);
    longer(configure(RegisterBenchmark(name("load_select").c_str(), load_select, path), benchmark::kMillisecond));
    configure(RegisterBenchmark(name("paired/load_dataset").c_str(), paired_load, path), benchmark::kMillisecond);
    longer(configure(RegisterBenchmark(name("bare_seven_read").c_str(), seven_read, path), benchmark::kMillisecond));
    longer(configure(RegisterBenchmark(name("paired/load_select").c_str(), paired_load_select, path),
                     benchmark::kMillisecond));
}

struct Peak {
    bool ok = false;
    long self_kib = 0, shared_kib = 0, children_kib = 0;
    int readers = 0;
};

Peak probe(const std::string& path, bool bare, std::string& error) {
    Peak peak;
    int fds[2];
    if (::pipe(fds) != 0) return peak;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const char* argv[] = {"velmo_bench", bare ? "--memory-probe-bare" : "--memory-probe-reader",
                              path.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(buffer, "hwm_kib=%ld shared_kib=%ld children_kib=%ld readers=%d", &peak.self_kib,
                    &peak.shared_kib, &peak.children_kib, &peak.readers) != 4) {
        error = "error: the memory probe of " + path + " failed: " + buffer;
        return peak;
    }
    peak.ok = true;
    return peak;
}

// The three level variables read one after the other in this process, as the serial
// baseline of the read side by side: the bare float read, or for packed variables the
// serial reader itself (the bare short read and the unpacking).
bool serial_level_read(const std::string& path, bool packed, Floats& out) {
    int ncid = 0, dim = 0;
    size_t n_prof = 0, n_levels = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    bool ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n_prof) == NC_NOERR &&
              nc_inq_dimid(ncid, "N_LEVELS", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n_levels) == NC_NOERR;
    for (auto& d : out.data) d = std::make_unique_for_overwrite<float[]>(n_prof * n_levels);
    static const char* const names[3] = {"PRES", "TEMP", "PSAL"};
    for (int k = 0; k < 3 && ok && !packed; ++k) {
        int varid = 0;
        ok = nc_inq_varid(ncid, names[k], &varid) == NC_NOERR &&
             nc_get_var_float(ncid, varid, out.data[k].get()) == NC_NOERR;
    }
    ok = nc_close(ncid) == NC_NOERR && ok;
    if (ok && packed)
        ok = read_level_data(path.c_str(), static_cast<uint32_t>(n_prof), static_cast<uint32_t>(n_levels),
                             {out.data[0].get(), out.data[1].get(), out.data[2].get()}) == 0;
    return ok;
}

void paired_first_selection(benchmark::State& state, const std::string& path, bool packed) {
    auto floats = std::make_shared<Floats>();
    PairedSide baseline{[path, packed, floats] { return serial_level_read(path, packed, *floats); }, [] {},
                        [floats] { *floats = Floats{}; }};
    run_paired(state, baseline, load_then_select(path));
}

}  // namespace

void register_reader_benchmarks(const BenchInputs& inputs) {
    if (!inputs.max_nc4.empty()) register_file("nc4", inputs.max_nc4);
    if (!inputs.max_nc4z.empty()) register_file("nc4z", inputs.max_nc4z);
    // Load and first selection, the level read side by side, against the serial read.
    struct File {
        const char* tag;
        const std::string* path;
        bool packed;
    };
    for (const File& file : {File{"float", &inputs.max_float, false}, File{"packed", &inputs.max_packed, true},
                             File{"nc4", &inputs.max_nc4, false}, File{"nc4z", &inputs.max_nc4z, false}}) {
        if (file.path->empty()) continue;
        auto b = RegisterBenchmark((std::string("paired/first_selection/") + file.tag).c_str(),
                                   paired_first_selection, *file.path, file.packed);
        configure(b, benchmark::kMillisecond);
        if (!bench_inputs().smoke) b->MinTime(2.0);
        configure(RegisterBenchmark((std::string("first_selection_alone/") + file.tag).c_str(), first_selection_alone,
                                    *file.path),
                  benchmark::kMillisecond);
    }
}

// The peak of the probe and its readers together: the probe's own peak, which includes
// every page of the arrays once all are touched, and the readers' own memory.
int run_reader_memory_probe(const std::string& path, bool bare) {
    long readers_kib = 0;
    int readers = 0;
    if (bare) {
        Floats floats;
        if (!bare_seven_read(path, floats)) return 1;
    } else {
        ProfileDataset dataset;
        dataset.reader.pool = &bench_readers();
        readers_as_at_open();
        if (!load(dataset, path)) return 1;
        readers_as_after_load(path);
        readers = level_read_readers(dataset);
        if (read_dataset_levels(dataset) != 0) return 1;
        touch_level_pages(dataset);
        readers_kib = reader_private_kib(dataset);
    }
    std::printf("hwm_kib=%ld shared_kib=0 children_kib=%ld readers=%d\n", process_status_field(::getpid(), "VmHWM"),
                readers_kib, readers);
    return 0;
}

bool measure_reader_memory(const BenchInputs& inputs, MemoryFigures& figures) {
    for (const auto& [tag, path] : {std::pair<std::string, std::string>{"float", inputs.max_float},
                                    {"nc4", inputs.max_nc4}, {"nc4z", inputs.max_nc4z}}) {
        if (path.empty()) continue;
        const Peak viewer = probe(path, false, figures.error);
        if (!viewer.ok) return false;
        const Peak bare = probe(path, true, figures.error);
        if (!bare.ok) return false;
        figures.peaks.push_back({tag, viewer.self_kib + viewer.children_kib, bare.self_kib, viewer.children_kib,
                                 viewer.readers});
        if (tag == "nc4") {
            figures.nc4_peak_kib = viewer.self_kib + viewer.children_kib;
            figures.nc4_bare_peak_kib = bare.self_kib;
        }
    }
    return true;
}
