/*
 * Keeps what the benchmarks share: the inputs, one reader pool and one viewer loaded on the max
 * float file. The pool can be brought to the state it has at opening or after a load, and both
 * ways wait for the readers before returning. The viewer is loaded at its first use, with its
 * fullest profile selected, and then serves every later caller. Paired runs time two sides in turn
 * and report the median of their ratios.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "argo/level_reader.h"
#include "bench/bench.h"
#include "client/reader_client.h"
#include "client/reader_pool.h"

namespace {
BenchInputs g_inputs;
}

BenchInputs& mutable_bench_inputs() {
    return g_inputs;
}
const BenchInputs& bench_inputs() {
    return g_inputs;
}

ReaderPool& bench_readers() {
    static ReaderPool pool;
    return pool;
}

void wait_until_readers_ready() {
    // One deadline covers all the readers together, so the wait ends after about two seconds
    // however many there are; running out of time is not reported.
    const int64_t until = monotonic_ms() + 2000;
    for (pid_t pid : bench_readers().pids())
        while (!reader_waits_for_request(pid) && monotonic_ms() < until) ::usleep(500);
}

void readers_as_at_open() {
    bench_readers().keep_ready(VIEWER_READERS_AT_START);
    wait_until_readers_ready();
}

// The file is loaded only to learn how many readers its levels call for, so the count must be
// taken before the dataset is released. A failed load asks for none.
void readers_as_after_load(const std::string& path) {
    ProfileDataset dataset;
    dataset.path = path;
    dataset.reader.side_by_side = g_inputs.side_by_side;
    dataset.reader.readers = g_inputs.readers;
    std::string summary;
    const bool loaded = load_dataset(dataset, path, summary) == LoadResult::Loaded;
    bench_readers().keep_ready(loaded ? level_read_readers(dataset) : 0);
    release_dataset(dataset);
    wait_until_readers_ready();
    // As the first selection holds them: those it takes are not replaced (select_row).
    bench_readers().stop_refilling();
}

benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b,
                                          benchmark::TimeUnit unit) {
    b->UseRealTime()->Unit(unit);
    if (g_inputs.smoke) b->Iterations(1)->Repetitions(1);
    return b;
}

// Each iteration yields one ratio, figure over baseline, so below 1 the figure is the faster. The
// side that goes first alternates, so an advantage of either place does not always fall to the
// same side.
void run_paired(benchmark::State& state, const PairedSide& baseline, const PairedSide& figure) {
    std::vector<double> ratios;
    bool figure_first = false;
    auto timed = [](const std::function<bool()>& step, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    auto measure = [&timed](const PairedSide& side, double& seconds) {
        side.before();
        seconds = 0;
        // Both timed steps add to the same sum; before, between and after stay outside it. A
        // failed step still reaches after.
        bool ok = timed(side.timed, seconds);
        if (ok && side.then_timed) {
            side.between();
            ok = timed(side.then_timed, seconds);
        }
        side.after();
        return ok;
    };
    for (auto _ : state) {
        double base = 0, fig = 0;
        const bool ok = figure_first ? measure(figure, fig) && measure(baseline, base)
                                     : measure(baseline, base) && measure(figure, fig);
        if (!ok || base <= 0) {
            state.SkipWithError("a side of the pair failed");
            return;
        }
        ratios.push_back(fig / base);
        figure_first = !figure_first;
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t mid = ratios.size() / 2;
    // The median, so a single disturbed pair hardly moves it: sorted ratios 0.9, 1.1, 1.3 and 2.0
    // give mid 2 and (1.1 + 1.3) / 2 = 1.2.
    state.counters["paired_ratio"] = ratios.empty()      ? 0.0
                                     : ratios.size() % 2 ? ratios[mid]
                                                         : (ratios[mid - 1] + ratios[mid]) / 2;
}

namespace {

int valid_levels(const ProfileDataset& d, int profile) {
    // Profiles count from 1: with 100 levels each, profile 3 starts at value 200.
    const float* pres = d.levels[PRES].get() + static_cast<size_t>(profile - 1) * d.n_levels;
    int count = 0;
    for (uint32_t l = 0; l < d.n_levels; ++l) count += pres[l] != MISSING_VALUE;
    return count;
}

}  // namespace

bool select_longest_profile(Viewer& viewer) {
    if (select_row(viewer, 1) != BrowseResult::Changed) return false;
    int best = 1, best_count = -1;
    for (int p = 1; p <= static_cast<int>(viewer.dataset.n_prof); ++p) {
        int count = valid_levels(viewer.dataset, p);
        // Strictly greater, so the first of equally full profiles wins; starting from -1 lets even
        // an empty profile 1 be taken.
        if (count > best_count) {
            best = p;
            best_count = count;
        }
    }
    viewer.state.selected = best;
    viewer.state.level_first = 1;
    viewer.state.level_last = std::min<int>(PAGE_SIZE, static_cast<int>(viewer.dataset.n_levels));
    refresh_level_pane(viewer);
    return true;
}

bool open_and_select(Viewer& viewer, const std::string& path) {
    std::string summary;
    if (load_dataset(viewer.dataset, path, summary) != LoadResult::Loaded) return false;
    start_browsing(viewer);
    return select_longest_profile(viewer);
}

Viewer& loaded_viewer() {
    // Never deleted, so the reference stays valid until the process ends.
    static Viewer* viewer = [] {
        auto* v = new Viewer;
        if (!open_and_select(*v, g_inputs.max_float)) {
            std::fprintf(stderr, "velmo_bench: %s cannot be loaded and selected\n",
                         g_inputs.max_float.c_str());
            std::exit(2);
        }
        std::fprintf(stderr, "velmo_bench: profile %d selected: %d of its %u levels hold data\n",
                     v->state.selected, valid_levels(v->dataset, v->state.selected),
                     v->dataset.n_levels);
        return v;
    }();
    return *viewer;
}

int selected_valid_levels() {
    const Viewer& v = loaded_viewer();
    return valid_levels(v.dataset, v.state.selected);
}

#ifndef VELMO_BENCH_PAINT
// Built without Qt: the paint benchmark needs the Qt framebuffer surface.
void register_paint_benchmarks(const BenchInputs&) {}
#endif
