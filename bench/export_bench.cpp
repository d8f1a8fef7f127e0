// velmo --export-png --profile all on the max float file, per profile: the quick-look
// figures of a whole file, painted by the window's painter without a display; and the
// whole export on every core against the same on one.

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

#include "bench/bench.h"
#include "render/png_export.h"

namespace {

// The whole export of every profile into a fresh folder, by `jobs` workers (0: every core).
bool export_every_profile(int jobs) {
    const std::string out = bench_inputs().temp_dir + "/export_png_jobs";
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    PngExport request;
    request.out = out;
    request.profile = 0;
    request.jobs = jobs;
    request.progress = [](uint32_t, uint32_t) {};
    const bool ok = export_png(bench_inputs().max_float, request, ViewOptions{}).exit_code == 0;
    std::filesystem::remove_all(out, ignored);
    return ok;
}

void export_on_every_core(benchmark::State& state) {
    PairedSide one_core{[] { return export_every_profile(1); }};
    PairedSide every_core{[] { return export_every_profile(0); }};
    run_paired(state, one_core, every_core);
}

void export_all_profiles(benchmark::State& state) {
    const BenchInputs& inputs = bench_inputs();
    const std::string out = inputs.temp_dir + "/export_png";
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        PngExport request;
        request.out = out;
        request.profile = 0;
        request.jobs = 1;  // the one-core rate; the paired row below has every core
        const auto start = std::chrono::steady_clock::now();
        const PngExportResult result = export_png(inputs.max_float, request, ViewOptions{});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.exit_code != 0) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        std::error_code error;
        const auto written = std::distance(std::filesystem::directory_iterator(out, error),
                                           std::filesystem::directory_iterator());
        state.SetIterationTime(written > 0 ? seconds / static_cast<double>(written) : seconds);
    }
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
}

}  // namespace

void register_export_benchmarks(const BenchInputs& inputs) {
    // Each run writes 9999 files, some 30 s: three runs give the median.
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark("export_png_all/per_profile", export_all_profiles)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    b->Repetitions(inputs.smoke ? 1 : 3);
    // Three pairs of some 15 s and 3 s each.
    benchmark::RegisterBenchmark("paired/export_png_all/cores", export_on_every_core)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(inputs.smoke ? 1 : 3);
}
