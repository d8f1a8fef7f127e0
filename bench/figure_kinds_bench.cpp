// velmo --figure section and map of the max float file, in this process, each against
// the bare read of what it shows: the section's one variable (TEMP), the map's LATITUDE,
// LONGITUDE and JULD plus the whole coastline file it draws.

#include <netcdf.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "coast/gshhg.h"
#include "figure/figure_export.h"
#include "figure/figure_layout.h"

namespace {

// Every variable of an open file, whole, in its own type's width: what reading it costs.
bool read_every_variable(int ncid) {
    int count = 0;
    if (nc_inq_nvars(ncid, &count) != NC_NOERR) return false;
    // Variable ids in netCDF run from 0 to count - 1, so the loop counter is the id itself. The
    // first call that fails ends the whole read with false; the caller still closes the file.
    for (int v = 0; v < count; ++v) {
        int dims = 0, dim_ids[NC_MAX_VAR_DIMS];
        nc_type type = NC_NAT;
        if (nc_inq_var(ncid, v, nullptr, &type, &dims, dim_ids, nullptr) != NC_NOERR) return false;
        // Starting at 1 makes a variable without dimensions count as one value; dimensions of 3
        // and 4 give 12.
        size_t n = 1;
        for (int d = 0; d < dims; ++d) {
            size_t length = 0;
            if (nc_inq_dimlen(ncid, dim_ids[d], &length) != NC_NOERR) return false;
            n *= length;
        }
        size_t width = 0;
        if (nc_inq_type(ncid, type, nullptr, &width) != NC_NOERR) return false;
        // The extra byte keeps the block non-empty when a dimension has length 0. The memory is
        // not zeroed first, so no time goes into filling it before the read.
        std::unique_ptr<char[]> values(new char[n * width + 1]);
        if (nc_get_var(ncid, v, values.get()) != NC_NOERR) return false;
        // Nothing looks at the values, so the compiler is told that they are used.
        benchmark::DoNotOptimize(values.get());
    }
    return true;
}

// Opens and closes the file on every call, so each timed run includes both. The names are read in
// the order given, and the first that is missing or unreadable ends the loop with false.
bool bare_variables_read(const std::string& path, const std::vector<const char*>& names) {
    int ncid = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    bool ok = true;
    for (const char* name : names) {
        int varid = -1, dims = 0, dim_ids[NC_MAX_VAR_DIMS];
        ok = ok && nc_inq_varid(ncid, name, &varid) == NC_NOERR &&
             nc_inq_var(ncid, varid, nullptr, nullptr, &dims, dim_ids, nullptr) == NC_NOERR;
        size_t n = 1;
        // Once a call has failed, `ok` stops this loop and the queries after it, so a
        // half-computed n is never used for an allocation.
        for (int d = 0; ok && d < dims; ++d) {
            size_t length = 0;
            ok = nc_inq_dimlen(ncid, dim_ids[d], &length) == NC_NOERR;
            n *= length;
        }
        nc_type type = NC_NAT;
        size_t width = 0;
        ok = ok && nc_inq_vartype(ncid, varid, &type) == NC_NOERR && nc_inq_type(ncid, type, nullptr, &width) == NC_NOERR;
        // Leaves the loop instead of returning, so that the nc_close below still runs.
        if (!ok) break;
        // In its own type, into fresh memory, as the figure's read takes it.
        std::unique_ptr<char[]> values(new char[n * width]);
        // nc_get_var converts nothing, so the block must hold the whole variable in its stored
        // type: 9999 x 1999 floats take 19,988,001 x 4 = 79,952,004 bytes.
        ok = nc_get_var(ncid, varid, values.get()) == NC_NOERR;
        benchmark::DoNotOptimize(values.get());
    }
    nc_close(ncid);
    return ok;
}

bool bare_coast_read(const std::string& path) {
    int ncid = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    const bool ok = read_every_variable(ncid);
    nc_close(ncid);
    return ok;
}

// The coastline file the map of `path` draws.
std::string coast_of_map(const std::string& path) {
    std::vector<float> lon, lat;
    int ncid = -1, lon_id = -1, lat_id = -1, dim = -1;
    size_t n = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return {};
    if (nc_inq_varid(ncid, "LONGITUDE", &lon_id) == NC_NOERR && nc_inq_varid(ncid, "LATITUDE", &lat_id) == NC_NOERR &&
        nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n) == NC_NOERR) {
        // nc_get_var_float fills the whole variable, so both vectors need their full length first.
        // When a lookup above fails they stay empty and n stays 0.
        lon.resize(n), lat.resize(n);
        nc_get_var_float(ncid, lon_id, lon.data());
        nc_get_var_float(ncid, lat_id, lat.data());
    }
    nc_close(ncid);
    FigureData data;
    // The figure data points into the two vectors, which must stay alive and unresized until the
    // extent has been computed.
    data.n_prof = static_cast<uint32_t>(n);
    data.longitude = lon.data();
    data.latitude = lat.data();
    FigureOptions options;
    options.kind = FigureKind::Map;
    const auto extent = map_figure_extent(data, options);
    // The resolution follows from the box of the map, so the file depends on where the profiles
    // lie. Without an extent the result is an empty string.
    return extent ? coast_file(coast_resolution_for(extent->box)) : std::string();
}

// The lambda copies its three values, since it runs after this call has returned. Only `timed` is
// set: the hooks around it keep their empty defaults, and there is no second timed step.
PairedSide figure_side(const std::string& path, FigureKind kind, const std::string& out) {
    return {[path, kind, out] {
        FigureRequest request;
        request.out = out;
        request.options.kind = kind;
        return run_figure(path, request, ViewOptions{}).exit_code == 0;
    }};
}

void section_bench(benchmark::State& state) {
    const BenchInputs& in = bench_inputs();
    // The baseline goes first and the figure second, as run_paired divides the second by the
    // first: 300 ms against 100 ms gives 3.
    run_paired(state, {[&in] { return bare_variables_read(in.max_float, {"TEMP"}); }},
               figure_side(in.max_float, FigureKind::Section, in.temp_dir + "/section.png"));
}

void map_bench(benchmark::State& state) {
    const BenchInputs& in = bench_inputs();
    // Found once, ahead of the pairs, so that opening the file and computing the extent add
    // nothing to the baseline's time.
    const std::string coast = coast_of_map(in.max_float);
    run_paired(state,
               {[&in, coast] {
                   // The coastline is read only when the three variables were, and either failure
                   // fails the baseline.
                   return bare_variables_read(in.max_float, {"LATITUDE", "LONGITUDE", "JULD"}) &&
                          bare_coast_read(coast);
               }},
               figure_side(in.max_float, FigureKind::Map, in.temp_dir + "/map.png"));
}

}  // namespace

// Each figure gets three rows: its bare read, the figure alone, and the two paired. The benchmarks
// ask bench_inputs() when they run, so the argument is not needed.
void register_figure_kind_benchmarks(const BenchInputs& inputs) {
    (void)inputs;
    configure(benchmark::RegisterBenchmark("bare_temp_read/float",
                                           [](benchmark::State& state) {
                                               for (auto _ : state)
                                                   if (!bare_variables_read(bench_inputs().max_float, {"TEMP"}))
                                                       state.SkipWithError("the read failed");
                                           }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("section_figure/float",
                                           [](benchmark::State& state) {
                                               // Built before the loop, so that making the paths
                                               // and the lambda is not timed.
                                               const PairedSide side = figure_side(
                                                   bench_inputs().max_float, FigureKind::Section,
                                                   bench_inputs().temp_dir + "/section.png");
                                               for (auto _ : state)
                                                   if (!side.timed()) state.SkipWithError("the section failed");
                                           }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("paired/section_figure/float", section_bench), benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("bare_position_coast_read/float",
                                           [](benchmark::State& state) {
                                               // The same baseline as in the paired map row, with
                                               // the coastline file again chosen outside the timed
                                               // loop.
                                               const std::string coast = coast_of_map(bench_inputs().max_float);
                                               for (auto _ : state)
                                                   if (!bare_variables_read(bench_inputs().max_float,
                                                                            {"LATITUDE", "LONGITUDE", "JULD"}) ||
                                                       !bare_coast_read(coast))
                                                       state.SkipWithError("the read failed");
                                           }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("map_figure/float",
                                           [](benchmark::State& state) {
                                               const PairedSide side = figure_side(
                                                   bench_inputs().max_float, FigureKind::Map,
                                                   bench_inputs().temp_dir + "/map.png");
                                               for (auto _ : state)
                                                   if (!side.timed()) state.SkipWithError("the map failed");
                                           }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("paired/map_figure/float", map_bench), benchmark::kMillisecond);
}
