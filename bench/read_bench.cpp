// Loading and the level read, each beside the bare libnetcdf reads of the same variables.

#include <netcdf.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "argo/level_reader.h"
#include "bench/bench.h"
#include "core/dataset.h"

namespace {

struct Sizes {
    uint32_t n_prof = 0;
    uint32_t n_levels = 0;
    size_t elements() const { return static_cast<size_t>(n_prof) * n_levels; }
};

Sizes sizes_of(const std::string& path) {
    Sizes sizes;
    if (read_dimensions(path, sizes.n_prof, sizes.n_levels) != 0) sizes = {};
    return sizes;
}

bool level_variables_packed(const std::string& path) {
    int ncid = 0, varid = 0;
    nc_type type = NC_NAT;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
    if (nc_inq_varid(ncid, "PRES", &varid) == NC_NOERR) nc_inq_vartype(ncid, varid, &type);
    nc_close(ncid);
    return type == NC_SHORT;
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
        auto platform_text = std::make_unique_for_overwrite<char[]>(n * 8);
        auto latitudes = std::make_unique_for_overwrite<float[]>(n);
        auto longitudes = std::make_unique_for_overwrite<float[]>(n);
        ok = nc_get_var_double(ncid, juld, juld_values.get()) == NC_NOERR &&
             nc_get_var_text(ncid, platform, platform_text.get()) == NC_NOERR &&
             nc_get_var_float(ncid, latitude, latitudes.get()) == NC_NOERR &&
             nc_get_var_float(ncid, longitude, longitudes.get()) == NC_NOERR;
        benchmark::DoNotOptimize(juld_values.get());
        benchmark::DoNotOptimize(platform_text.get());
    }
    return nc_close(ncid) == NC_NOERR && ok;
}

// What load_dataset asks of the library and nothing more: the file opened and closed by
// each of its four passes (open; N_PROF; N_PROF and N_LEVELS; the header read). The floor
// of any loading that keeps the four passes.
bool bare_four_pass_read(const std::string& path) {
    int ncid = 0, dim = 0;
    size_t n = 0;
    for (int pass = 0; pass < 3; ++pass) {
        if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return false;
        bool ok = true;
        if (pass >= 1) ok = nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n) == NC_NOERR;
        if (pass == 2) ok = ok && nc_inq_dimid(ncid, "N_LEVELS", &dim) == NC_NOERR && nc_inq_dimlen(ncid, dim, &n) == NC_NOERR;
        if (nc_close(ncid) != NC_NOERR || !ok) return false;
    }
    return bare_header_read(path);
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
    for (int k = 0; k < 3 && ok; ++k) {
        static const char* const names[3] = {"PRES", "TEMP", "PSAL"};
        int varid = 0;
        ok = nc_inq_varid(ncid, names[k], &varid) == NC_NOERR;
        if constexpr (sizeof(T) == 4) {
            ok = ok && nc_get_var_float(ncid, varid, outputs[k]) == NC_NOERR;
        } else {
            ok = ok && nc_get_var_short(ncid, varid, outputs[k]) == NC_NOERR;
        }
    }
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
    void touch(size_t n) {
        for (auto& d : data) std::fill(d.get(), d.get() + n, T{});
    }
    void release() {
        for (auto& d : data) d.reset();
    }
};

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
            buffers.release();
            buffers.take(n);
            state.ResumeTiming();
        }
        T* const outputs[3] = {buffers.data[0].get(), buffers.data[1].get(),
                               buffers.data[2].get()};
        if (!read(outputs)) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(minor_faults() - faults_before),
                           benchmark::Counter::kAvgIterations);
    buffers.release();  // timing has stopped with the loop
}

void register_header_pair(const std::string& tag, const std::string& path) {
    auto bare = [path](benchmark::State& state) {
        for (auto _ : state) {
            if (!bare_header_read(path)) {
                state.SkipWithError("the header read failed");
                break;
            }
        }
    };
    auto load = [path](benchmark::State& state) {
        for (auto _ : state) {
            ProfileDataset dataset;
            std::string summary;
            LoadResult result = load_dataset(dataset, path, summary);
            state.PauseTiming();
            bool loaded = result == LoadResult::Loaded;
            if (loaded) release_dataset(dataset);
            state.ResumeTiming();
            if (!loaded) {
                state.SkipWithError("load_dataset did not load the file");
                break;
            }
        }
    };
    auto bare_passes = [path](benchmark::State& state) {
        for (auto _ : state) {
            if (!bare_four_pass_read(path)) {
                state.SkipWithError("the four-pass read failed");
                break;
            }
        }
    };
    auto open_close = [path](benchmark::State& state) {
        for (auto _ : state) {
            if (!bare_open_close(path)) {
                state.SkipWithError("nc_open or nc_close failed");
                break;
            }
        }
    };
    configure(benchmark::RegisterBenchmark(("bare_header_read/" + tag).c_str(), bare),
              benchmark::kMicrosecond);
    auto paired = [path](benchmark::State& state) {
        auto dataset = std::make_shared<ProfileDataset>();
        PairedSide baseline{[path] { return bare_header_read(path); }};
        PairedSide figure{[path, dataset] {
                              std::string summary;
                              return load_dataset(*dataset, path, summary) == LoadResult::Loaded;
                          },
                          [] {}, [dataset] { release_dataset(*dataset); }};
        run_paired(state, baseline, figure);
    };
    configure(benchmark::RegisterBenchmark(("paired/load_dataset/" + tag).c_str(), paired),
              benchmark::kMicrosecond);
    if (tag == "max") {
        configure(benchmark::RegisterBenchmark("bare_open_close/max", open_close),
                  benchmark::kMicrosecond);
        configure(benchmark::RegisterBenchmark("bare_four_pass_read/max", bare_passes),
                  benchmark::kMicrosecond);
    }
    configure(benchmark::RegisterBenchmark(("load_dataset/" + tag).c_str(), load),
              benchmark::kMicrosecond);
}

void register_level_pair(const std::string& tag, const std::string& path, bool warm) {
    const Sizes sizes = sizes_of(path);
    const size_t n = sizes.elements();
    const std::string suffix = warm ? "_warm/" : "/";
    auto bare_shorts = [path, n, warm](benchmark::State& state) {
        run_level_read<short>(state, n, warm, [&](short* const out[3]) {
            return bare_level_read<short>(path, out);
        });
    };
    auto bare_floats = [path, n, warm](benchmark::State& state) {
        run_level_read<float>(state, n, warm, [&](float* const out[3]) {
            return bare_level_read<float>(path, out);
        });
    };
    auto reader = [path, sizes, n, warm](benchmark::State& state) {
        run_level_read<float>(state, n, warm, [&](float* const out[3]) {
            return read_level_data(path.c_str(), sizes.n_prof, sizes.n_levels, out[0], out[1],
                                   out[2]) == 0;
        });
    };
    // A read of the max file takes a fifth of a second and its page faults make it noisy,
    // so each repetition averages over more reads than the default half second gives.
    auto longer = [](benchmark::internal::Benchmark* b) {
        if (!bench_inputs().smoke) b->MinTime(2.0);
    };
    const bool packed = level_variables_packed(path);
    const std::string bare_name = (packed ? "bare_short_read" : "bare_float_read") + suffix + tag;
    longer(configure(packed ? benchmark::RegisterBenchmark(bare_name.c_str(), bare_shorts)
                            : benchmark::RegisterBenchmark(bare_name.c_str(), bare_floats),
                     benchmark::kMillisecond));
    longer(configure(benchmark::RegisterBenchmark(("read_level_data" + suffix + tag).c_str(), reader),
                     benchmark::kMillisecond));
    if (warm) return;
    auto paired = [path, sizes, n, packed](benchmark::State& state) {
        auto shorts = std::make_shared<Buffers<short>>();
        auto floats = std::make_shared<Buffers<float>>();
        auto out = std::make_shared<Buffers<float>>();
        PairedSide baseline;
        if (packed) {
            baseline = {[path, shorts] {
                            short* const o[3] = {shorts->data[0].get(), shorts->data[1].get(), shorts->data[2].get()};
                            return bare_level_read<short>(path, o);
                        },
                        [shorts, n] { shorts->take(n); }, [shorts] { shorts->release(); }};
        } else {
            baseline = {[path, floats] {
                            float* const o[3] = {floats->data[0].get(), floats->data[1].get(), floats->data[2].get()};
                            return bare_level_read<float>(path, o);
                        },
                        [floats, n] { floats->take(n); }, [floats] { floats->release(); }};
        }
        PairedSide figure{[path, sizes, out] {
                              return read_level_data(path.c_str(), sizes.n_prof, sizes.n_levels,
                                                     out->data[0].get(), out->data[1].get(),
                                                     out->data[2].get()) == 0;
                          },
                          [out, n] { out->take(n); }, [out] { out->release(); }};
        run_paired(state, baseline, figure);
    };
    longer(configure(benchmark::RegisterBenchmark(("paired/read_level_data/" + tag).c_str(), paired),
                     benchmark::kMillisecond));
}

// The least any unpacking can cost: three passes that only widen each 16-bit value to a
// float, over warm memory, with no file and no table. It bounds how close a packed read
// can come to the bare short read.
void register_widen_floor(size_t n) {
    auto widen = [n](benchmark::State& state) {
        auto stored = std::make_unique<short[]>(n);
        auto out = std::make_unique<float[]>(n);
        for (size_t i = 0; i < n; ++i) stored[i] = static_cast<short>(i * 7919);
        for (auto _ : state) {
            for (int k = 0; k < 3; ++k) {
                const short* in = stored.get();
                float* to = out.get();
                for (size_t i = 0; i < n; ++i) to[i] = static_cast<float>(in[i]);
                benchmark::ClobberMemory();
            }
        }
    };
    configure(benchmark::RegisterBenchmark("widen_pass_x3/packed", widen), benchmark::kMillisecond);
}

// The date conversion of every profile, apart, to show it is not what loading waits on.
void register_date_conversion(const std::string& path) {
    auto convert = [path](benchmark::State& state) {
        std::vector<double> juld;
        int ncid = 0, dim = 0, varid = 0;
        size_t n = 0;
        if (nc_open(path.c_str(), NC_NOWRITE, &ncid) == NC_NOERR) {
            if (nc_inq_dimid(ncid, "N_PROF", &dim) == NC_NOERR &&
                nc_inq_dimlen(ncid, dim, &n) == NC_NOERR &&
                nc_inq_varid(ncid, "JULD", &varid) == NC_NOERR) {
                juld.resize(n);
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
                benchmark::DoNotOptimize(date);
            }
        }
    };
    configure(benchmark::RegisterBenchmark("date_from_juld_all/max", convert),
              benchmark::kMicrosecond);
}

}  // namespace

void register_read_benchmarks(const BenchInputs& inputs) {
    register_header_pair("max", inputs.max_float);
    register_header_pair("typical", inputs.typical);
    register_date_conversion(inputs.max_float);
    register_level_pair("float", inputs.max_float, false);
    register_level_pair("packed", inputs.max_packed, false);
    register_level_pair("packed", inputs.max_packed, true);
    register_widen_floor(sizes_of(inputs.max_packed).elements());
    register_level_pair("typical", inputs.typical, false);
}
