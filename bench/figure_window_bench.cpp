// The figure window's redraw on the max float file with its longest profile selected: the
// layout at the window's size and the Cairo drawing into the pixels the window shows, as
// the window logic runs them at a resize or a new selection.

#include <string>

#include "bench/bench.h"
#include "figure/figure_drawing.h"
#include "ui/figure_window.h"

namespace {

const FigureWindowKind& kind_of(FigureKind kind) {
    for (const FigureWindowKind& k : figure_window_kinds())
        if (k.kind == kind) return k;
    return figure_window_kinds()[0];
}

// One redraw per iteration at `width` x `height` client pixels and `scale`; the section
// converts its arrays at the first, untimed, as the window does once while it is open.
void redraw_bench(benchmark::State& state, FigureKind kind, int width, int height, double scale) {
    const Viewer& viewer = loaded_viewer();
    const FigureWindowKind& k = kind_of(kind);
    const auto cache = new_figure_window_cache();
    benchmark::DoNotOptimize(figure_window_figure(viewer, k, width, height, *cache));
    for (auto _ : state) {
        const Figure figure = figure_window_figure(viewer, k, width, height, *cache);
        const FigurePixels pixels = draw_figure_scaled(figure, scale);
        if (pixels.width == 0) state.SkipWithError("the drawing failed");
        benchmark::DoNotOptimize(pixels.words.data());
    }
}

// The section's first drawing in an open window: every profile's pressure and TEMP
// converted to double, then the redraw.
void first_section_bench(benchmark::State& state) {
    const Viewer& viewer = loaded_viewer();
    const FigureWindowKind& k = kind_of(FigureKind::Section);
    for (auto _ : state) {
        const auto cache = new_figure_window_cache();
        const FigurePixels pixels = draw_figure_scaled(figure_window_figure(viewer, k, 800, 480, *cache), 1);
        benchmark::DoNotOptimize(pixels.words.data());
    }
}

}  // namespace

void register_figure_window_benchmarks(const BenchInputs&) {
    configure(benchmark::RegisterBenchmark("figure_window/profile_1x",
                                           [](benchmark::State& s) { redraw_bench(s, FigureKind::Profile, 560, 700, 1); }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("figure_window/profile_2x",
                                           [](benchmark::State& s) { redraw_bench(s, FigureKind::Profile, 560, 700, 2); }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("figure_window/ts_2x",
                                           [](benchmark::State& s) { redraw_bench(s, FigureKind::Ts, 640, 640, 2); }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("figure_window/section_1x",
                                           [](benchmark::State& s) { redraw_bench(s, FigureKind::Section, 800, 480, 1); }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("figure_window/section_2x",
                                           [](benchmark::State& s) { redraw_bench(s, FigureKind::Section, 800, 480, 2); }),
              benchmark::kMillisecond);
    configure(benchmark::RegisterBenchmark("figure_window/section_first", first_section_bench),
              benchmark::kMillisecond);
}
