// The level read of the deflated max file in this process, as the reader makes it: through
// libnetcdf's own read (zlib), and chunk by chunk raw with libdeflate (reader/raw_chunks.h).

#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "argo/level_reader.h"
#include "bench/bench.h"
#include "reader/raw_chunks.h"

namespace {

// Times the same level read two ways, through libnetcdf and through raw chunks, each alone and
// both as a pair. All the ways in meet in level_read, which gets the dimensions, takes new arrays,
// sets the row reader, reads, and sets the row reader back to null. That choice is a setting
// outside the call's arguments, so two reads must not overlap. Registration runs both reads once
// and compares their bytes before it adds the benchmarks.
struct FreshLevels {
    std::unique_ptr<float[]> data[LEVEL_VARIABLE_COUNT];
};

// The outputs are written even when a lookup fails, as 0 or with one length found, so callers must
// test the result first.
bool sizes_of(const std::string& path, uint32_t& n_prof, uint32_t& n_levels) {
    int ncid = 0, dim = 0;
    size_t p = 0, l = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    // `dim` serves both lookups, so each length has to be asked for before the next id overwrites
    // it.
    const bool ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &p) == NC_NOERR &&
                    nc_inq_dimid(ncid, "N_LEVELS", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &l) == NC_NOERR;
    nc_close(ncid);
    n_prof = static_cast<uint32_t>(p);
    n_levels = static_cast<uint32_t>(l);
    return ok;
}

// The level variables into fresh arrays, through `rows_read` (null: libnetcdf's read).
bool level_read(const std::string& path, LevelRowsRead rows_read, FreshLevels& arrays) {
    uint32_t n_prof = 0, n_levels = 0;
    if (!sizes_of(path, n_prof, n_levels)) return false;
    LevelOutputs out{};
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        // The product is widened first: 100,000 profiles by 50,000 levels is 5,000,000,000, past
        // 32 bits. The arrays are not cleared, so their first page faults fall inside the read.
        arrays.data[row] = std::make_unique_for_overwrite<float[]>(size_t{n_prof} * n_levels);
        out[row] = arrays.data[row].get();
    }
    use_level_rows_read(rows_read);
    const int result = read_level_share(path.c_str(), n_prof, n_levels, false, ALL_LEVEL_VARIABLES, out);
    // Set back before the result is looked at, so a failed raw read cannot leave its row reader in
    // place for the next benchmark.
    use_level_rows_read(nullptr);
    return result == 0;
}

void paired_raw_level_read(benchmark::State& state, const std::string& path) {
    auto library = std::make_shared<FreshLevels>();
    auto raw = std::make_shared<FreshLevels>();
    PairedSide baseline{[path, library] { return level_read(path, nullptr, *library); }, [] {},
                        [library] { *library = FreshLevels{}; }};
    PairedSide figure{[path, raw] { return level_read(path, read_rows_raw, *raw); }, [] {},
                      [raw] { *raw = FreshLevels{}; }};
    // If this count has not moved after the run, the raw side never inflated a chunk and its
    // figure would not describe the raw path.
    const size_t inflated_before = raw_chunk_counts().inflated;
    run_paired(state, baseline, figure);
    if (raw_chunk_counts().inflated == inflated_before) state.SkipWithError("no chunk was read raw");
}

void raw_level_read(benchmark::State& state, const std::string& path, bool raw) {
    for (auto _ : state) {
        FreshLevels arrays;
        if (!level_read(path, raw ? read_rows_raw : nullptr, arrays)) {
            state.SkipWithError("the level read failed");
            break;
        }
        // Freeing the arrays is kept out of the figure; taking them, inside level_read, is part of
        // it.
        state.PauseTiming();
        arrays = FreshLevels{};
        state.ResumeTiming();
    }
}

// Once, untimed: both reads give the same bytes, or the figures would mean nothing.
bool same_bytes(const std::string& path) {
    FreshLevels library, raw;
    uint32_t n_prof = 0, n_levels = 0;
    if (!sizes_of(path, n_prof, n_levels) || !level_read(path, nullptr, library) ||
        !level_read(path, read_rows_raw, raw))
        return false;
    // Comparing bytes lets identical NaNs match and tells 0.0 from -0.0, which a float comparison
    // would not.
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        if (std::memcmp(library.data[row].get(), raw.data[row].get(), size_t{n_prof} * n_levels * sizeof(float)) != 0)
            return false;
    return true;
}

}  // namespace

void register_raw_chunk_benchmarks(const BenchInputs& inputs) {
    const std::string& path = inputs.max_nc4z;
    if (path.empty()) return;
    if (!same_bytes(path)) std::fprintf(stderr, "error: the raw-chunk read of %s differs from libnetcdf's\n", path.c_str());
    using benchmark::RegisterBenchmark;
    auto longer = [](benchmark::internal::Benchmark* b) { return bench_inputs().smoke ? b : b->MinTime(2.0); };
    longer(configure(RegisterBenchmark("library_level_read/nc4z", raw_level_read, path, false), benchmark::kMillisecond));
    longer(configure(RegisterBenchmark("raw_level_read/nc4z", raw_level_read, path, true), benchmark::kMillisecond));
    longer(configure(RegisterBenchmark("paired/raw_level_read/nc4z", paired_raw_level_read, path),
                     benchmark::kMillisecond));
}
