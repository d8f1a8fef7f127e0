/*
 * Lays profiles out as columns of coloured cells, finds the ranges to scale them by, and samples
 * the result into pixels. The columns come first: the range scan and the pixel sampler both take
 * that vector and use each column's profile index to reach its levels, so columns and arrays must
 * describe the same profiles. Cells are built only while sampling, one column at a time, and
 * coloured through the viridis map. The scan and the sampler are templates, so float and double
 * arrays are read in place. Nothing is kept between calls.
 */
#include "plot/section.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "plot/viridis.h"

bool is_section_value(double value) {
    constexpr double ARGO_FILL = 99999.0;
    // Rounded to float first, so that it equals what a float array's fill becomes when widened.
    constexpr double FLOAT_FILL = static_cast<double>(9.9692099683868690e+36f);  // NC_FILL_FLOAT, widened
    return std::isfinite(value) && value != ARGO_FILL && value != FLOAT_FILL;
}

namespace {

// The largest of the groups' median gaps between neighbouring x; 0.5 with no gap at all.
double typical_spacing(const std::vector<SectionColumn>& sorted, const int32_t* group) {
    std::unordered_map<int32_t, std::vector<double>> xs;  // each group's, ascending
    // `group` is indexed by profile number, not by place in `sorted`, because sorting has moved
    // the columns. Without groups everything falls under key 0.
    for (const SectionColumn& c : sorted) xs[group != nullptr ? group[c.profile] : 0].push_back(c.x);
    double typical = 0.0;
    for (const auto& [g, x] : xs) {
        std::vector<double> gaps;
        // Profiles sharing an x add no gap; zeros would drag the median down and make the columns
        // too narrow.
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i] > x[i - 1]) gaps.push_back(x[i] - x[i - 1]);
        if (gaps.empty()) continue;
        // The upper median when the count is even: gaps 1, 2, 5, 9 give index 2, which is 5.
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        typical = std::max(typical, gaps[gaps.size() / 2]);
    }
    return typical > 0.0 ? typical : 0.5;
}

}  // namespace

std::vector<SectionColumn> section_columns(const double* x, uint32_t n_prof, const int32_t* group) {
    std::vector<SectionColumn> columns;
    // Filtering comes before the sort because a NaN would break the ordering that the comparison
    // must provide.
    for (uint32_t p = 0; p < n_prof; ++p)
        if (is_section_value(x[p])) columns.push_back({p, x[p], x[p], x[p]});
    std::stable_sort(columns.begin(), columns.end(),
                     [](const SectionColumn& a, const SectionColumn& b) { return a.x < b.x; });
    const double typical = typical_spacing(columns, group);
    // The gap to the nearest other x on each side; none at the ends.
    for (size_t i = 0; i < columns.size(); ++i) {
        // Steps over the whole run of equal x, so profiles at one x get identical edges instead of
        // a gap of zero.
        size_t before = i, after = i;
        while (before > 0 && columns[before - 1].x == columns[i].x) --before;
        while (after + 1 < columns.size() && columns[after + 1].x == columns[i].x) ++after;
        // -1 marks a side without a neighbour; a real gap is positive here.
        const double left_gap = before > 0 ? columns[i].x - columns[before - 1].x : -1.0;
        const double right_gap = after + 1 < columns.size() ? columns[after + 1].x - columns[i].x : -1.0;
        // For x of 0, 10, 20 and 100 the typical spacing is 10. The column at 20 has half gaps of
        // 5 and 40, the latter capped to 10, and spans 15 to 30; the one at 100 spans 90 to 110,
        // leaving 30 to 90 blank.
        const double left = std::min(left_gap >= 0 ? left_gap / 2 : right_gap >= 0 ? right_gap / 2 : typical, typical);
        const double right = std::min(right_gap >= 0 ? right_gap / 2 : left_gap >= 0 ? left_gap / 2 : typical, typical);
        columns[i].left = columns[i].x - left;
        columns[i].right = columns[i].x + right;
    }
    return columns;
}

namespace {

template <class P, class V>
std::vector<SectionCell> sorted_cells(const P* pressure, const V* values, uint32_t n_levels) {
    std::vector<uint32_t> order;
    for (uint32_t l = 0; l < n_levels; ++l)
        if (is_section_value(pressure[l])) order.push_back(l);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pressure[a] < pressure[b]; });
    std::vector<SectionCell> cells;
    const size_t n = order.size();
    for (size_t i = 0; i < n; ++i) {
        const double p = pressure[order[i]];
        // Skipped only here, after ordering, so its neighbours still measure to it: with pressures
        // 0, 10, 30 and the middle value hidden, 5 to 20 stays blank.
        if (!is_section_value(values[order[i]])) continue;
        // Equal pressures give 0, which still counts as a neighbour: the two cells then meet at
        // that pressure and do not overlap.
        const double above = i > 0 ? (p - double{pressure[order[i - 1]]}) / 2 : -1.0;
        const double below = i + 1 < n ? (double{pressure[order[i + 1]]} - p) / 2 : -1.0;
        const double up = above >= 0 ? above : below >= 0 ? below : SECTION_LONE_LEVEL_DBAR;
        const double down = below >= 0 ? below : above >= 0 ? above : SECTION_LONE_LEVEL_DBAR;
        cells.push_back({p - up, p + down, double{values[order[i]]}});
    }
    return cells;
}

// is_section_value in the array's own type: a float is one of the fills exactly when its
// widened double is, so the scan of a float array needs no widening.
bool is_value_of(double value) { return is_section_value(value); }
bool is_value_of(float value) {
    // 99999 is below 2^24, so a float holds it exactly.
    constexpr float ARGO_FILL = 99999.0f, FLOAT_FILL = 9.9692099683868690e+36f;
    return std::isfinite(value) && value != ARGO_FILL && value != FLOAT_FILL;
}

// The starting infinities lose to the first drawn level, and merging a part that found nothing
// changes nothing.
template <class P, class V>
struct Extremes {
    P deepest = -std::numeric_limits<P>::infinity();
    V least = std::numeric_limits<V>::infinity(), most = -std::numeric_limits<V>::infinity();
};

// The extremes over columns [first, last), in the arrays' types without a branch per level.
template <class P, class V>
Extremes<P, V> extremes_of(uint32_t n_levels, const P* all_pressure, const V* all_values,
                           const std::vector<SectionColumn>& columns, size_t first, size_t last) {
    Extremes<P, V> e;
    for (size_t i = first; i < last; ++i) {
        // Widened before multiplying, since the product can exceed 32 bits.
        const P* pressure = all_pressure + static_cast<size_t>(columns[i].profile) * n_levels;
        const V* values = all_values + static_cast<size_t>(columns[i].profile) * n_levels;
        for (uint32_t l = 0; l < n_levels; ++l) {
            const P p = pressure[l];
            const V v = values[l];
            // `&` evaluates both tests, and a level that fails either leaves all three extremes as
            // they were.
            const bool drawn = is_value_of(p) & is_value_of(v);
            e.deepest = drawn && p > e.deepest ? p : e.deepest;
            e.least = drawn && v < e.least ? v : e.least;
            e.most = drawn && v > e.most ? v : e.most;
        }
    }
    return e;
}

// Levels from which the scan is split over threads: the scan of a large file's every
// level is bound by memory, and is most of its section's layout.
constexpr size_t SPLIT_SCAN_LEVELS = size_t{1} << 22;
constexpr unsigned SCAN_THREADS_MOST = 8;

template <class P, class V>
std::optional<SectionRanges> ranges_of(const SectionValues& data, const P* all_pressure, const V* all_values,
                                       const std::vector<SectionColumn>& columns) {
    const size_t n = columns.size();
    // hardware_concurrency may return 0 when the count is unknown, hence the lower clamp of 1.
    const unsigned parts = n * data.n_levels < SPLIT_SCAN_LEVELS
                               ? 1
                               : std::clamp(std::thread::hardware_concurrency(), 1u, SCAN_THREADS_MOST);
    std::vector<Extremes<P, V>> found(parts);
    // Ten columns in 4 parts split at 0, 2, 5, 7, 10, with no column missed or repeated. Each part
    // writes only its own element of `found`, which is already at full size, so no lock is needed.
    const auto scan = [&](unsigned k) {
        found[k] = extremes_of(data.n_levels, all_pressure, all_values, columns, n * k / parts, n * (k + 1) / parts);
    };
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(scan, k);
        } catch (const std::system_error&) {
            scan(k);  // no thread to be had: here, then
        }
    }
    scan(0);
    // The threads hold references to this function's locals, so they must end before `found` is
    // read or the function returns.
    for (std::thread& t : threads) t.join();
    Extremes<P, V> all;
    for (const Extremes<P, V>& e : found) {
        all.deepest = std::max(all.deepest, e.deepest);
        all.least = std::min(all.least, e.least);
        all.most = std::max(all.most, e.most);
    }
    // With nothing drawn, least is still +infinity and most -infinity. A single value makes them
    // equal and passes.
    if (!(all.least <= all.most)) return std::nullopt;
    return SectionRanges{double{all.deepest}, double{all.least}, double{all.most}};
}

template <class P, class V>
std::vector<uint32_t> pixels_of(const SectionValues& data, const P* pressure, const V* values,
                                const std::vector<SectionColumn>& columns, const SectionView& view) {
    if (view.width <= 0 || view.height <= 0) return {};
    const size_t width = static_cast<size_t>(view.width), height = static_cast<size_t>(view.height);
    std::vector<uint32_t> pixels(width * height, SECTION_BLANK);
    const double x_step = (view.x_max - view.x_min) / view.width;
    const double p_step = (view.p_bottom - view.p_top) / view.height;
    std::vector<SectionCell> cells;
    // Starts at an index no column has, so the first column hit builds its cells. Neighbouring
    // pixels in one column then reuse them without sorting again.
    size_t cells_of = columns.size();  // the column whose cells these are
    for (size_t px = 0; px < width; ++px) {
        const double x = view.x_min + (static_cast<double>(px) + 0.5) * x_step;
        // The last column that starts at or before x, if x is within it.
        auto after = std::upper_bound(columns.begin(), columns.end(), x,
                                      [](double at, const SectionColumn& c) { return at < c.left; });
        if (after == columns.begin()) continue;
        // The search relies on `left` ascending, as section_columns leaves it. On a shared edge
        // the right-hand column wins, and among profiles at one x the last is drawn.
        const size_t column = static_cast<size_t>(after - columns.begin()) - 1;
        if (!(x < columns[column].right)) continue;
        if (column != cells_of) {
            const size_t base = static_cast<size_t>(columns[column].profile) * data.n_levels;
            cells = sorted_cells(pressure + base, values + base, data.n_levels);
            cells_of = column;
        }
        for (size_t py = 0; py < height; ++py) {
            const double p = view.p_top + (static_cast<double>(py) + 0.5) * p_step;
            auto below = std::upper_bound(cells.begin(), cells.end(), p,
                                          [](double at, const SectionCell& c) { return at < c.top; });
            if (below == cells.begin()) continue;
            const SectionCell& cell = *(below - 1);
            // A pressure past the cell's bottom lies in the place of a hidden level or below the
            // deepest cell, and stays blank.
            if (p < cell.bottom) pixels[py * width + px] = section_colour(cell.value, view.v_min, view.v_max);
        }
    }
    return pixels;
}

// Calls f with the pressures and the values in their own types.
template <class F>
auto with_arrays(const SectionValues& data, F f) {
    // A generic `f` is instantiated for all four type pairs, and each must return the same type
    // for `auto` to deduce.
    if (data.pressure != nullptr)
        return data.values != nullptr ? f(data.pressure, data.values) : f(data.pressure, data.values_floats);
    return data.values != nullptr ? f(data.pressure_floats, data.values) : f(data.pressure_floats, data.values_floats);
}

}  // namespace

std::vector<SectionCell> section_cells(const double* pressure, const double* values, uint32_t n_levels) {
    return sorted_cells(pressure, values, n_levels);
}

std::optional<SectionRanges> section_ranges(const SectionValues& data, const std::vector<SectionColumn>& columns) {
    return with_arrays(data, [&](const auto* pressure, const auto* values) { return ranges_of(data, pressure, values, columns); });
}

std::vector<uint32_t> section_pixels(const SectionValues& data, const std::vector<SectionColumn>& columns,
                                     const SectionView& view) {
    return with_arrays(data,
                       [&](const auto* pressure, const auto* values) { return pixels_of(data, pressure, values, columns, view); });
}

uint32_t section_colour(double value, double v_min, double v_max) {
    // A range with no width takes the middle colour instead of dividing by zero; otherwise 12 in
    // 10 to 20 gives 0.2.
    const double t = v_max > v_min ? (value - v_min) / (v_max - v_min) : 0.5;
    const Rgb c = rgb_of(viridis(t));
    // The full alpha byte keeps even a black cell distinct from SECTION_BLANK.
    return 0xFF000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}
