/*
 * Lays out a scatter of one profile's levels, the first variable across and the second upward,
 * over lines of equal density. The axis ranges come first, because the tick text widths set the
 * margins; the plot area follows, and everything after it is placed through the two axes' pixel
 * mapping. Curves join the figure's data list in the order isopycnals, other profiles, selected
 * profile. With colouring by pressure, the markers and a bar at the right take their colours from
 * the same scale.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "figure/axes_layout.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"
#include "figure/isopycnals.h"
#include "text/encoding.h"
#include "text/texts.h"

namespace {

constexpr Colour ISOPYCNAL_GREY = 0x909090;
constexpr Colour POINT_BLACK = 0x202020;

AxisTicks axis_of(const FigureData& data, size_t k, uint32_t selected, const FigureOptions& options) {
    const FigureVariable& variable = data.variables[k];
    // A range given in the options wins and is kept exactly; the data are then not looked at.
    if (const VariableRange* range = range_of(options, variable.name)) return fixed_axis(range->minimum, range->maximum);
    // Starting inverted marks "nothing found": if no level qualifies, low stays above high and the
    // NaN call below yields the 0..1 axis.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    // The selected profile's levels with both values; the others are drawn behind, clipped.
    for (uint32_t l = 0; l < data.n_levels; ++l) {
        // Values lie profile after profile, n_levels apiece; widening to size_t first keeps the
        // product from wrapping at 32 bits.
        const size_t i = size_t{selected} * data.n_levels + l;
        if (!is_data(data.variables[0].values[i]) || !is_data(data.variables[1].values[i])) continue;
        low = std::min(low, variable.values[i]), high = std::max(high, variable.values[i]);
    }
    return low <= high ? data_axis(low, high) : data_axis(NAN, NAN);
}

// Viridis at five stops, from the surface (dark) to the deepest (yellow).
Colour pressure_colour(double fraction) {
    static constexpr int stops[5][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    // A fraction of 0.6 gives 2.4: stop 2 mixed with 40 % of stop 3, so (57, 167, 123).
    const double at = std::clamp(fraction, 0.0, 1.0) * 4;
    // At fraction 1 the index would be 4 and the mix would read past the last stop; held at 3, f
    // becomes 1 and gives that stop exactly.
    const int i = std::min(static_cast<int>(at), 3);
    const double f = at - i;
    auto mix = [&](int c) { return static_cast<int>(std::lround(stops[i][c] + f * (stops[i + 1][c] - stops[i][c]))); };
    return colour_of(mix(0), mix(1), mix(2));
}

void add_isopycnals(Figure& figure, const FigureAxis& x, const FigureAxis& y, const FigureOptions& options, double font) {
    const SigmaRange range = sigma0_range(x.ticks.minimum, x.ticks.maximum, y.ticks.minimum, y.ticks.maximum);
    // A step of zero or less leaves the choice to the density range of the area.
    const double step = options.isopycnal_step > 0 ? options.isopycnal_step : chosen_isopycnal_step(range);
    figure.isopycnals = isopycnal_levels(range, step);
    figure.isopycnal_step_too_small = !isopycnal_step_fits(range, step);
    figure.sigma0_low = range.low, figure.sigma0_high = range.high;
    const FigureArea& a = figure.area;
    // As many decimals as the step has, 0.25 with two.
    int decimals = 0;
    // The tolerance absorbs binary rounding in the product. A step of 1/3 never comes out whole
    // and stops at four decimals.
    while (decimals < 4 && std::fabs(step * std::pow(10, decimals) - std::round(step * std::pow(10, decimals))) > 1e-6)
        ++decimals;
    for (double level : figure.isopycnals) {
        std::vector<FigurePath> paths;
        // One level may come in several runs; each gets its own path, so no line is drawn across
        // the gap between them.
        for (const auto& run : isopycnal_runs(level, x.ticks.minimum, x.ticks.maximum, y.ticks.minimum, y.ticks.maximum)) {
            FigurePath path{{}, ISOPYCNAL_GREY, 0.8, true};
            for (const SaltTemperature& point : run) path.points.push_back({x.pixel(point.sp), y.pixel(point.theta)});
            paths.push_back(std::move(path));
        }
        // Labelled where it is warmest in the area: it leaves through the top or the right.
        const FigurePoint* label_at = nullptr;
        // Searches backward from the last run's last point, so the label sits at the warm end only
        // while runs and points come in order of rising temperature.
        for (auto path = paths.rbegin(); path != paths.rend() && label_at == nullptr; ++path)
            for (auto point = path->points.rbegin(); point != path->points.rend() && label_at == nullptr; ++point)
                if (point->x >= a.left && point->x <= a.right && point->y >= a.top && point->y <= a.bottom)
                    label_at = &*point;
        if (label_at != nullptr) {
            // Near the right edge the offset and alignment flip so the text extends inward. With
            // font 12 and the edge at 500, a point at 480 is past 470 and its text is set at
            // 477.6.
            const bool near_right = label_at->x > a.right - 2.5 * font;
            figure.texts.push_back({tick_text(level, decimals),
                                    {label_at->x + (near_right ? -0.2 * font : 0.2 * font), label_at->y + 0.1 * font},
                                    0.85 * font, ISOPYCNAL_GREY, near_right ? 1.0 : 0.0, 0});
        }
        // Moved only now, since label_at points into these paths.
        for (FigurePath& path : paths) figure.data.push_back(std::move(path));
    }
    figure.texts.push_back({cp932_to_utf8(FIGURE_SIGMA0_LABEL), {a.left + 0.4 * font, a.top + 0.3 * font}, 0.85 * font,
                            ISOPYCNAL_GREY, 0, 0});
}

}  // namespace

// Needs two variables, salinity first and temperature second, and `selected` must be a valid
// profile index. The options are copied so that the kind is Ts for every helper, whatever the
// caller set.
Figure layout_ts(const FigureData& data, uint32_t selected, const FigureOptions& given) {
    FigureOptions options = given;
    options.kind = FigureKind::Ts;
    Figure figure;
    figure_size(options, figure.width, figure.height);
    const double font = figure_font_size(figure.width, figure.height);
    const AxisTicks salinity = axis_of(data, 0, selected, options), theta = axis_of(data, 1, selected, options);

    const double left = 1.2 * font + 0.7 * font + text_width(widest_tick(theta), font) + 1.6 * font;
    double right = figure.width - 2.2 * font;
    AxisTicks pressure;
    if (options.colour_by_pressure) {
        // Only levels that will get a marker count, so a deep level lacking salinity or
        // temperature does not stretch the scale.
        double deepest = 0;
        for (uint32_t l = 0; l < data.n_levels; ++l) {
            const size_t i = size_t{selected} * data.n_levels + l;
            if (is_data(data.pressure[i]) && is_data(data.variables[0].values[i]) && is_data(data.variables[1].values[i]))
                deepest = std::max(deepest, data.pressure[i]);
        }
        // Without a positive depth the scale runs to 1, which keeps its length above zero.
        pressure = options.pressure_max > 0 ? fixed_axis(0, options.pressure_max) : data_axis(0, deepest > 0 ? deepest : 1);
        // Widens the right margin for the gap, the bar, its tick texts and its title.
        right = figure.width - (4.5 * font + text_width(widest_tick(pressure), font) + 1.4 * font);
    }
    figure.area = {left, title_height(font) + 1.0 * font, right, figure.height - 3.6 * font};
    const FigureArea& a = figure.area;
    add_title(figure, figure_title(data, selected), font);

    const FigureAxis x_axis{data.variables[0].name, data.variables[0].label, salinity, a.left, a.right, false, AXIS_BLACK};
    // Bottom is passed before top because pixels grow downward while values should grow upward.
    const FigureAxis y_axis{data.variables[1].name, data.variables[1].label, theta, a.bottom, a.top, true, AXIS_BLACK};
    figure.axes = {x_axis, y_axis};
    add_horizontal_axis(figure, x_axis, a.bottom, false, font);
    add_vertical_axis(figure, y_axis, a.left, true, false, font);
    add_isopycnals(figure, x_axis, y_axis, options, font);

    const double* sp = data.variables[0].values;
    const double* pt = data.variables[1].values;
    // The selected profile is left out here and added after the loop, so it follows the grey ones
    // in the list.
    for (uint32_t p = 0; p < data.n_prof && options.others; ++p) {
        const size_t start = size_t{p} * data.n_levels;
        if (p != selected) add_curve(figure.data, sp + start, pt + start, data.n_levels, x_axis, y_axis, OTHERS_GREY, 0.8);
    }
    const size_t start = size_t{selected} * data.n_levels;
    add_curve(figure.data, sp + start, pt + start, data.n_levels, x_axis, y_axis, POINT_BLACK, std::max(1.0, font / 12));
    FigureAxis colour_axis{"PRES", variable_label("PRES"), pressure, a.top, a.bottom, true, AXIS_BLACK};
    for (uint32_t l = 0; l < data.n_levels; ++l) {
        const size_t i = start + l;
        if (!is_data(sp[i]) || !is_data(pt[i])) continue;
        Colour colour = POINT_BLACK;
        if (options.colour_by_pressure) {
            // A level without pressure has no colour and so gets no marker, though the curve still
            // passes through it.
            if (!is_data(data.pressure[i])) continue;
            // The position along the bar serves as the fraction: with the area from 50 to 450,
            // pixel 250 gives 0.5, the middle stop. Pressures beyond the scale are clamped to an
            // end colour.
            colour = pressure_colour((colour_axis.pixel(data.pressure[i]) - a.top) / (a.bottom - a.top));
        }
        figure.markers.push_back({{x_axis.pixel(sp[i]), y_axis.pixel(pt[i])}, colour, 0.25 * font});
    }
    add_frame(figure);

    if (options.colour_by_pressure) {
        // The colour bar: pressure growing downward, as in the profile figure.
        // On whole pixels, so that no renderer shows seams or soft edges.
        const double bar_left = std::round(a.right + 1.5 * font), bar_right = std::round(bar_left + 1.2 * font);
        constexpr int cells = 64;
        for (int c = 0; c < cells; ++c) {
            const double top = std::round(a.top + (a.bottom - a.top) * c / cells);
            // The same expression as the next cell's top, so neighbours share an edge after
            // rounding: with top 50 and height 400, the cells run 50..56, 56..63.
            const double bottom = std::round(a.top + (a.bottom - a.top) * (c + 1) / cells);
            figure.rects.push_back({bar_left, top, bar_right, bottom, pressure_colour((c + 0.5) / cells)});
        }
        figure.axes.push_back(colour_axis);
        add_vertical_axis(figure, colour_axis, bar_right, false, false, font);
    }
    return figure;
}
