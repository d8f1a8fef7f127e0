// velmo --export-png --profile all on the max float file, per profile: the quick-look
// figures of a whole file, painted by the window's painter without a display.

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

#include "bench/bench.h"
#include "render/png_export.h"

namespace {

void export_all_profiles(benchmark::State& state) {
    const BenchInputs& inputs = bench_inputs();
    const std::string out = inputs.temp_dir + "/export_png";
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        PngExport request;
        request.out = out;
        request.profile = 0;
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
}
