/*
 * Draws variables against pressure for one selected profile, with one horizontal axis per variable
 * stacked above a shared pressure axis. The pressure axis is settled first, because its labels fix
 * the left margin and its ends decide which levels count towards each variable's axis. A range
 * given in the options takes precedence over the data on either kind of axis. Grey curves of other
 * profiles never affect the scales.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "figure/axes_layout.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"

namespace {

constexpr Colour VARIABLE_COLOURS[] = {colour_of(214, 39, 40),  colour_of(31, 119, 180), colour_of(44, 160, 44),
                                       colour_of(148, 103, 189), colour_of(255, 127, 14), colour_of(140, 86, 75)};

// TEMP red and PSAL blue, as in the viewer's plot; the others in turn.
Colour colour_for(const std::string& variable, size_t index) {
    if (variable == "TEMP") return VARIABLE_COLOURS[0];
    if (variable == "PSAL") return VARIABLE_COLOURS[1];
    // The other variables cycle through the last four colours by their position: index 0 takes
    // entry 2, index 3 entry 5, and index 4 entry 2 again.
    return VARIABLE_COLOURS[2 + index % (std::size(VARIABLE_COLOURS) - 2)];
}

// Starts inverted, from plus to minus infinity, so the first value sets both ends and any() stays
// false until one is added. low must be declared before high, whose initial value is made from it.
struct Extremes {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    void add(double v) {
        if (!is_data(v)) return;
        low = std::min(low, v), high = std::max(high, v);
    }
    bool any() const { return low <= high; }
};

// The profiles drawn: the selected one, and with --others every one.
bool drawn(uint32_t p, uint32_t selected, const FigureOptions& options) { return options.others || p == selected; }

AxisTicks pressure_ticks(const FigureData& data, uint32_t selected, const FigureOptions& options) {
    // Scaled to the selected profile, as the variables' axes.
    if (const VariableRange* range = range_of(options, "PRES")) return fixed_axis(range->minimum, range->maximum);
    if (options.pressure_max > 0) return fixed_axis(0, options.pressure_max);
    Extremes pressure;
    for (uint32_t l = 0; l < data.n_levels; ++l) pressure.add(data.pressure[size_t{selected} * data.n_levels + l]);
    return data_axis(0, pressure.any() ? pressure.high : 1);
}

// A variable's axis over the selected profile's levels within the pressure axis; the
// others are drawn behind it, clipped, so that one bad profile does not squash the rest.
AxisTicks variable_ticks(const FigureData& data, const FigureVariable& variable, uint32_t selected,
                         const FigureOptions& options, const AxisTicks& pressure) {
    if (const VariableRange* range = range_of(options, variable.name))
        return fixed_axis(range->minimum, range->maximum);
    Extremes values;
    // The ends are sorted so that an axis given with its larger pressure first still selects the
    // same levels.
    const double top = std::min(pressure.minimum, pressure.maximum), bottom = std::max(pressure.minimum, pressure.maximum);
    for (uint32_t l = 0; l < data.n_levels; ++l) {
        const size_t i = size_t{selected} * data.n_levels + l;
        const double pres = data.pressure[i];
        // With a pressure axis ending at 500, a value at 1200 is left out and cannot widen the
        // variable's axis.
        if (is_data(pres) && pres >= top && pres <= bottom) values.add(variable.values[i]);
    }
    // The NaN pair makes data_axis fall back to 0..1, so a variable without values still gets an
    // axis.
    return values.any() ? data_axis(values.low, values.high) : data_axis(NAN, NAN);
}

}  // namespace

Figure layout_profile(const FigureData& data, uint32_t selected, const FigureOptions& given) {
    FigureOptions options = given;
    // The kind is forced on a copy, so helpers that read the options see a profile figure whatever
    // the caller passed.
    options.kind = FigureKind::Profile;
    Figure figure;
    figure_size(options, figure.width, figure.height);
    const double font = figure_font_size(figure.width, figure.height);
    const size_t shown = data.variables.size();

    const AxisTicks pressure = pressure_ticks(data, selected, options);
    const double axis_gap = 3.3 * font;
    const double left = 1.2 * font + 0.7 * font + text_width(widest_tick(pressure), font) + 1.6 * font;
    // Each variable takes one axis_gap above the area, and one is reserved even with none. At font
    // 10 three variables push the area 99 pixels below the title.
    figure.area = {left, title_height(font) + static_cast<double>(std::max<size_t>(shown, 1)) * axis_gap,
                   figure.width - 2.2 * font, figure.height - 1.5 * font};
    const FigureArea& a = figure.area;
    add_title(figure, figure_title(data, selected), font);

    // The axis minimum sits at the top, so pressure increases downwards.
    const FigureAxis y_axis{"PRES", variable_label("PRES"), pressure, a.top, a.bottom, true, AXIS_BLACK};
    figure.axes.push_back(y_axis);
    add_vertical_axis(figure, y_axis, a.left, true, true, font);

    const double curve_width = std::max(1.0, font / 8);
    // The curves are gathered in two lists because the loop goes by variable: added directly, the
    // grey of a later variable would cover the coloured curve of an earlier one.
    std::vector<FigurePath> others, selected_curves;
    for (size_t k = 0; k < shown; ++k) {
        const FigureVariable& variable = data.variables[k];
        const FigureAxis x_axis{variable.name, variable.label,
                                variable_ticks(data, variable, selected, options, pressure),
                                a.left, a.right, false, colour_for(variable.name, k)};
        figure.axes.push_back(x_axis);
        // The first variable's axis lies on the area's top edge, and each later one is a gap
        // higher.
        add_horizontal_axis(figure, x_axis, a.top - static_cast<double>(k) * axis_gap, true, font);
        for (uint32_t p = 0; p < data.n_prof; ++p) {
            if (!drawn(p, selected, options)) continue;
            // Levels are stored profile after profile: with 100 levels, profile 3 starts at
            // element 300.
            const size_t start = size_t{p} * data.n_levels;
            // Only the selected profile's curve is handed the marker list.
            if (p == selected)
                add_curve(selected_curves, variable.values + start, data.pressure + start, data.n_levels, x_axis,
                          y_axis, x_axis.colour, curve_width, &figure.markers);
            else
                add_curve(others, variable.values + start, data.pressure + start, data.n_levels, x_axis, y_axis,
                          OTHERS_GREY, 0.8);
        }
    }
    // The grey behind every curve of the selected profile.
    for (FigurePath& path : others) figure.data.push_back(std::move(path));
    for (FigurePath& path : selected_curves) figure.data.push_back(std::move(path));
    add_frame(figure);
    return figure;
}
