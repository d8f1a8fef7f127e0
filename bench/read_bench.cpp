// Loading and the level read, each beside the bare libnetcdf reads of the same variables.

#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "argo/level_reader.h"
#include "bench/bench.h"
#include "core/dataset.h"

namespace {

// Registers and runs benchmarks that set load_dataset and read_level_data beside plain libnetcdf
// calls for the same variables. Registration opens the files, untimed, to learn their sizes and
// whether the levels are stored as shorts, and that picks the element type of the bare read. Level
// reads go through run_level_read, which owns the buffers and counts page faults, or through
// run_paired, which gets both sides as callables sharing their buffers. Buffers must be taken
// before a read fills them. The bare header and four-pass reads and the load loop have external
// linkage, so other benchmarks can use them too.
struct Sizes {
    uint32_t n_prof = 0;
    uint32_t n_levels = 0;
    size_t elements() const { return static_cast<size_t>(n_prof) * n_levels; }
};

Sizes sizes_of(const std::string& path) {
    Sizes sizes;
    // A failed query may have set one of the two, so both go back to 0 and elements() gives 0.
    if (read_dimensions(path, sizes.n_prof, sizes.n_levels) != 0) sizes = {};
    return sizes;
}

// PRES answers for all three level variables. A file that cannot be opened or has no PRES counts
// as not packed, since NC_NAT differs from NC_SHORT.
bool level_variables_packed(const std::string& path) {
    int ncid = 0, varid = 0;
    nc_type type = NC_NAT;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    if (nc_inq_varid(ncid, "PRES", &varid) == NC_NOERR) nc_inq_vartype(ncid, varid, &type);
    nc_close(ncid);
    return type == NC_SHORT;
}

bool bare_open_close(const std::string& path) {
    int ncid = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    return nc_close(ncid) == NC_NOERR;
}

// PRES, TEMP and PSAL in their stored type (float or short), one whole-variable call each.
template <typename T>
bool bare_level_read(const std::string& path, T* const outputs[3]) {
    int ncid = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    bool ok = true;
    // The first failure ends the loop but not the function, so the file is still closed below.
    for (int k = 0; k < 3 && ok; ++k) {
        static const char* const names[3] = {"PRES", "TEMP", "PSAL"};
        int varid = 0;
        ok = nc_inq_varid(ncid, names[k], &varid) == NC_NOERR;
        // The element size picks the library call. The branch not taken is discarded at compile
        // time, which it must be: a float pointer does not convert to the short pointer the other
        // call wants.
        if constexpr (sizeof(T) == 4) {
            ok = ok && nc_get_var_float(ncid, varid, outputs[k]) == NC_NOERR;
        } else {
            ok = ok && nc_get_var_short(ncid, varid, outputs[k]) == NC_NOERR;
        }
    }
    // The close stands first because && would skip it after a failed read and leave the file open.
    return nc_close(ncid) == NC_NOERR && ok;
}

// Three arrays of one element type. Fresh ones are taken without clearing, exactly as
// load_dataset takes the level arrays, so the first write pays the page faults that the
// first selection pays; warm ones are written once before timing starts.
template <typename T>
struct Buffers {
    std::unique_ptr<T[]> data[3];
    void take(size_t n) {
        for (auto& d : data) d = std::make_unique_for_overwrite<T[]>(n);
    }
    // Needs a take() of at least n elements before it. Writing every element makes the system back
    // every page now, before timing.
    void touch(size_t n) {
        for (auto& d : data) std::fill(d.get(), d.get() + n, T{});
    }
    void release() {
        for (auto& d : data) d.reset();
    }
};

// The count covers the whole process since its start, so only the difference between two calls
// means anything.
long minor_faults() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <typename T, typename Read>
void run_level_read(benchmark::State& state, size_t n, bool warm, Read read) {
    Buffers<T> buffers;
    if (warm) {
        buffers.take(n);
        buffers.touch(n);
    }
    // Taking and releasing buffers between iterations faults no page, so the count is that
    // of the timed reads.
    const long faults_before = minor_faults();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            // The old arrays go before the new ones come, so a cold run never holds two sets at
            // once. Both steps are untimed; the faults of the first writes are timed.
            buffers.release();
            buffers.take(n);
            state.ResumeTiming();
        }
        // Built anew in each iteration because a cold run has just replaced the arrays.
        T* const outputs[3] = {buffers.data[0].get(), buffers.data[1].get(), buffers.data[2].get()};
        if (!read(outputs)) {
            state.SkipWithError("the read failed");
            break;
        }
        // Makes the compiler treat the filled arrays as read, so it cannot drop writes to them.
        benchmark::ClobberMemory();
    }
    // kAvgIterations divides the total by the iterations: 3,000 faults over 10 reads are reported
    // as 300.
    state.counters["page_faults"] = benchmark::Counter(
        static_cast<double>(minor_faults() - faults_before), benchmark::Counter::kAvgIterations);
    buffers.release();  // timing has stopped with the loop
}

// Calls `call` once per iteration; a failure ends the benchmark with `what`.
void repeat(benchmark::State& state, const std::function<bool()>& call, const char* what) {
    for (auto _ : state) {
        if (!call()) {
            state.SkipWithError(what);
            break;
        }
    }
}

void paired_load_bench(benchmark::State& state, const std::string& path) {
    auto dataset = std::make_shared<ProfileDataset>();
    // bare_header_read takes and frees its own arrays, so this side has nothing to prepare or
    // release.
    PairedSide baseline{[path] { return bare_header_read(path); }};
    PairedSide figure{[path, dataset] {
                          std::string summary;
                          return load_dataset(*dataset, path, summary) == LoadResult::Loaded;
                      },
                      [] {}, [dataset] { release_dataset(*dataset); }};
    // Both sides hold copies of what they capture; the shared pointer makes the load and the
    // release work on the same dataset.
    run_paired(state, baseline, figure);
}

template <typename T>
PairedSide bare_level_side(const std::string& path, size_t n) {
    // The three callables share one set of buffers, which lives as long as any of them. The
    // pointers are fetched inside the read because take() replaces them; before a take() they are
    // null.
    auto buffers = std::make_shared<Buffers<T>>();
    return {[path, buffers] {
                T* const out[3] = {buffers->data[0].get(), buffers->data[1].get(),
                                   buffers->data[2].get()};
                return bare_level_read<T>(path, out);
            },
            [buffers, n] { buffers->take(n); }, [buffers] { buffers->release(); }};
}

struct LevelInput {
    std::string path;
    Sizes sizes;
    bool packed = false;
};

// The outputs are in the order PRES, TEMP, PSAL, as in bare_level_read. The reader's 0 for success
// becomes true here.
bool read_levels(const LevelInput& in, float* const out[3]) {
    return read_level_data(in.path.c_str(), in.sizes.n_prof, in.sizes.n_levels, {out[0], out[1], out[2]}) == 0;
}

// Packed values stay 16-bit, so the library has nothing to convert. For 1,000,000 elements the
// three arrays take 6 MB as shorts and 12 MB as floats.
void bare_level_bench(benchmark::State& state, const LevelInput& in, bool warm) {
    const size_t n = in.sizes.elements();
    if (in.packed) {
        run_level_read<short>(state, n, warm,
                              [&](short* const out[3]) { return bare_level_read(in.path, out); });
    } else {
        run_level_read<float>(state, n, warm,
                              [&](float* const out[3]) { return bare_level_read(in.path, out); });
    }
}

// The output is float for packed files too, so their figure includes the unpacking that the bare
// short read leaves out.
void read_level_data_bench(benchmark::State& state, const LevelInput& in, bool warm) {
    run_level_read<float>(state, in.sizes.elements(), warm,
                          [&](float* const out[3]) { return read_levels(in, out); });
}

void paired_level_bench(benchmark::State& state, const LevelInput& in) {
    const size_t n = in.sizes.elements();
    // The element type is hidden inside the callables, so either choice gives the same PairedSide
    // type.
    const PairedSide baseline =
        in.packed ? bare_level_side<short>(in.path, n) : bare_level_side<float>(in.path, n);
    auto out = std::make_shared<Buffers<float>>();
    PairedSide figure{
        [in, out] {
            float* const o[3] = {out->data[0].get(), out->data[1].get(), out->data[2].get()};
            return read_levels(in, o);
        },
        [out, n] { out->take(n); }, [out] { out->release(); }};
    run_paired(state, baseline, figure);
}

// The least any unpacking can cost: three passes that only widen each 16-bit value to a
// float, over warm memory, with no file and no table. It bounds how close a packed read
// can come to the bare short read.
void widen_floor_bench(benchmark::State& state, size_t n) {
    auto stored = std::make_unique<short[]>(n);
    auto out = std::make_unique<float[]>(n);
    // The product wraps into 16 bits: i = 4 gives 31676, and i = 5 gives 39595, stored as -25941.
    // As the factor is odd, 65,536 consecutive indices reach every 16-bit value once.
    for (size_t i = 0; i < n; ++i) stored[i] = static_cast<short>(i * 7919);
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const short* from = stored.get();
            float* to = out.get();
            for (size_t i = 0; i < n; ++i) to[i] = static_cast<float>(from[i]);
            // Without this the compiler could merge the three identical passes into one.
            benchmark::ClobberMemory();
        }
    }
}

// The date conversion of every profile, apart, to show what share of loading it takes.
void date_conversion_bench(benchmark::State& state, const std::string& path) {
    std::vector<double> juld;
    int ncid = 0, dim = 0, varid = 0;
    size_t n = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) == NC_NOERR) {
        if (nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR &&
            nc_inq_dimlen(ncid, dim, &n) == NC_NOERR &&
            nc_inq_varid(ncid, "JULD", &varid) == NC_NOERR) {
            juld.resize(n);
            // Clearing turns a failed read into the same empty vector as a failed open or lookup,
            // so one test below catches them all. A file with no profiles ends there too.
            if (nc_get_var_double(ncid, varid, juld.data()) != NC_NOERR) juld.clear();
        }
        nc_close(ncid);
    }
    if (juld.empty()) {
        state.SkipWithError("JULD could not be read");
        return;
    }
    for (auto _ : state) {
        for (double value : juld) {
            CalendarDate date = date_from_juld(value);
            // The date is not used otherwise, and the compiler could then remove the conversion
            // being timed.
            benchmark::DoNotOptimize(date);
        }
    }
}

using benchmark::kMicrosecond;
using benchmark::kMillisecond;
using benchmark::RegisterBenchmark;

void register_loading(const std::string& tag, const std::string& path) {
    auto name = [&tag](const char* what) { return std::string(what) + "/" + tag; };
    // The path is captured by value because the benchmark runs after this function has returned.
    // `name` may hold a reference, as it is called only here.
    auto header = [path] { return bare_header_read(path); };
    configure(RegisterBenchmark(name("bare_header_read").c_str(), repeat, header,
                                "the header read failed"),
              kMicrosecond);
    configure(RegisterBenchmark(name("load_dataset").c_str(), load_dataset_bench, path),
              kMicrosecond);
    // The pair is registered for the max file alone; the typical file gets the two separate
    // figures.
    if (tag == "max") {
        configure(RegisterBenchmark(name("paired/load_dataset").c_str(), paired_load_bench, path),
                  kMicrosecond);
    }
}

// A read of the max file takes a fifth of a second and its page faults make it noisy, so
// each repetition averages over more reads than the default half second gives.
benchmark::internal::Benchmark* longer(benchmark::internal::Benchmark* b) {
    return bench_inputs().smoke ? b : b->MinTime(2.0);
}

void register_level_reads(const std::string& tag, const std::string& path, bool warm) {
    // Both queries open the file now, so their cost stays out of the timings. The benchmarks get
    // copies of the result.
    const LevelInput in{path, sizes_of(path), level_variables_packed(path)};
    const std::string suffix = (warm ? "_warm/" : "/") + tag;
    // The name tells the stored type and the state of the memory: a packed file read warm gives
    // "bare_short_read_warm/packed", a float file read cold "bare_float_read/float".
    const std::string bare = (in.packed ? "bare_short_read" : "bare_float_read") + suffix;
    const std::string reader = "read_level_data" + suffix;
    longer(configure(RegisterBenchmark(bare.c_str(), bare_level_bench, in, warm), kMillisecond));
    longer(configure(RegisterBenchmark(reader.c_str(), read_level_data_bench, in, warm),
                     kMillisecond));
    if (!warm && tag != "typical") {  // the pairs judge the targets, set on the max files
        const std::string paired = "paired/read_level_data/" + tag;
        longer(configure(RegisterBenchmark(paired.c_str(), paired_level_bench, in), kMillisecond));
    }
}

}  // namespace

// What load_dataset asks of the library and nothing more: the file opened and closed by
// each of its four passes (open; N_PROF; N_PROF and N_LEVELS; the header read).
bool bare_four_pass_read(const std::string& path) {
    int ncid = 0, dim = 0;
    size_t n = 0;
    // Pass 0 just opens and closes, pass 1 asks for N_PROF, pass 2 for N_PROF and N_LEVELS. The
    // fourth pass is the header read after the loop.
    for (int pass = 0; pass < 3; ++pass) {
        if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
        bool ok = true;
        if (pass >= 1)
            ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR &&
                 nc_inq_dimlen(ncid, dim, &n) == NC_NOERR;
        if (pass == 2)
            ok = ok && nc_inq_dimid(ncid, "N_LEVELS", &dim) == NC_NOERR &&
                 nc_inq_dimlen(ncid, dim, &n) == NC_NOERR;
        // The close is tested first, so it also runs when a lookup has failed.
        if (nc_close(ncid) != NC_NOERR || !ok) return false;
    }
    return bare_header_read(path);
}

// Runs the shared loop with a null reader pool and nothing to do between loads.
void load_dataset_bench(benchmark::State& state, const std::string& path) {
    load_dataset_bench_with(state, path, nullptr, [] {});
}

void load_dataset_bench_with(benchmark::State& state, const std::string& path, ReaderPool* pool,
                             const std::function<void()>& between) {
    for (auto _ : state) {
        ProfileDataset dataset;
        // The pool has to be set before the load. Each iteration starts from a new dataset, so
        // nothing carries over from the one before.
        dataset.reader.pool = pool;
        std::string summary;
        const bool loaded = load_dataset(dataset, path, summary) == LoadResult::Loaded;
        // The release and `between` are untimed, which lets a caller make its readers ready again
        // there without changing the figure. `between` runs after a failed load as well; the
        // release does not.
        state.PauseTiming();
        if (loaded) release_dataset(dataset);
        between();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("load_dataset did not load the file");
            break;
        }
    }
}

// The four header variables, each in one whole-variable call, as load_dataset needs them.
bool bare_header_read(const std::string& path) {
    int ncid = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    int dim = 0, juld = 0, platform = 0, latitude = 0, longitude = 0;
    size_t n = 0;
    bool ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR &&
              nc_inq_dimlen(ncid, dim, &n) == NC_NOERR &&
              nc_inq_varid(ncid, "JULD", &juld) == NC_NOERR &&
              nc_inq_varid(ncid, "PLATFORM_NUMBER", &platform) == NC_NOERR &&
              nc_inq_varid(ncid, "LATITUDE", &latitude) == NC_NOERR &&
              nc_inq_varid(ncid, "LONGITUDE", &longitude) == NC_NOERR;
    if (ok) {
        auto juld_values = std::make_unique_for_overwrite<double[]>(n);
        // The library writes the whole variable, so this relies on eight characters per profile:
        // 1,000 profiles need 8,000.
        auto platform_text = std::make_unique_for_overwrite<char[]>(n * 8);
        auto latitudes = std::make_unique_for_overwrite<float[]>(n);
        auto longitudes = std::make_unique_for_overwrite<float[]>(n);
        ok = nc_get_var_double(ncid, juld, juld_values.get()) == NC_NOERR &&
             nc_get_var_text(ncid, platform, platform_text.get()) == NC_NOERR &&
             nc_get_var_float(ncid, latitude, latitudes.get()) == NC_NOERR &&
             nc_get_var_float(ncid, longitude, longitudes.get()) == NC_NOERR;
        // Keeps the compiler from treating the arrays as unused. Taking and freeing them is part
        // of the time.
        benchmark::DoNotOptimize(juld_values.get());
        benchmark::DoNotOptimize(platform_text.get());
    }
    return nc_close(ncid) == NC_NOERR && ok;
}

void register_read_benchmarks(const BenchInputs& inputs) {
    register_loading("max", inputs.max_float);
    register_loading("typical", inputs.typical);
    const std::string& max = inputs.max_float;
    configure(RegisterBenchmark(
                  "bare_open_close/max", repeat, [max] { return bare_open_close(max); },
                  "nc_open or nc_close failed"),
              kMicrosecond);
    configure(RegisterBenchmark(
                  "bare_four_pass_read/max", repeat, [max] { return bare_four_pass_read(max); },
                  "the four-pass read failed"),
              kMicrosecond);
    configure(RegisterBenchmark("date_from_juld_all/max", date_conversion_bench, max),
              kMicrosecond);

    // Cold reads for every file, and warm ones for the packed file alone, to be read beside the
    // widening floor registered next, which also works on warm memory.
    register_level_reads("float", inputs.max_float, false);
    register_level_reads("packed", inputs.max_packed, false);
    register_level_reads("packed", inputs.max_packed, true);
    // The floor gets the element count of the packed file, so its three passes widen as many
    // values as a read of the three variables.
    configure(RegisterBenchmark("widen_pass_x3/packed", widen_floor_bench,
                                sizes_of(inputs.max_packed).elements()),
              kMillisecond);
    register_level_reads("typical", inputs.typical, false);
}
