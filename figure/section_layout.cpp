/*
 * Lays out a section: one variable coloured over pressure and either time or profile number, with
 * a colour bar and a mark on the selected profile. Control runs from the x of each profile to
 * columns, then to axis ranges, margins and finally pixels. That order matters, since tick label
 * widths set the plot area and the area sets how many pixels are sampled. The image and the axes
 * are built from the same ends, so a colour or position can be read off the ticks.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "figure/axes_layout.h"
#include "figure/date_ticks.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"
#include "plot/section.h"
#include "plot/viridis.h"
#include "text/encoding.h"
#include "text/texts.h"

namespace {

// The x of each profile: its number, or its time (NaN where it has none).
std::vector<double> across(const FigureData& data, bool by_profile) {
    // By number, profile 0 lies at x = 1. On a time axis a profile without a date stays NaN, so
    // the array still has one entry per profile.
    std::vector<double> x(data.n_prof, std::numeric_limits<double>::quiet_NaN());
    for (uint32_t p = 0; p < data.n_prof; ++p) {
        if (by_profile) x[p] = p + 1.0;
        else if (data.juld != nullptr && is_data(data.juld[p])) x[p] = data.juld[p];
    }
    return x;
}

std::string section_title(const FigureData& data, uint32_t selected, const std::vector<SectionColumn>& columns,
                          const std::string& label) {
    std::string first;
    if (data.platform != nullptr && data.platform[selected] > 0) first = "WMO " + std::to_string(data.platform[selected]) + "  ";
    first += with_fields(FIGURE_SECTION_TITLE, {label});
    std::string second;
    if (data.juld != nullptr && !columns.empty()) {
        // Every date is scanned rather than taking the first and last profiles, so the span holds
        // even if they are out of time order. With no valid date the infinities never cross and
        // the span is omitted.
        double earliest = std::numeric_limits<double>::infinity(), latest = -earliest;
        for (uint32_t p = 0; p < data.n_prof; ++p)
            if (is_data(data.juld[p])) earliest = std::min(earliest, data.juld[p]), latest = std::max(latest, data.juld[p]);
        if (earliest <= latest) second = with_fields(FIGURE_DATE_SPAN, {date_text(earliest), date_text(latest)}) + "  ";
    }
    second += with_fields(FIGURE_PROFILE_COUNT, {std::to_string(data.n_prof)});
    second += "  ▼ " + with_fields(FIGURE_SELECTED_PROFILE, {std::to_string(selected + 1)});
    if (data.juld != nullptr) {
        // The date is bracketed only when date_text gives some text.
        const std::string date = date_text(data.juld[selected]);
        if (!date.empty()) second += " (" + date + ")";
    }
    return first + "\n" + second;
}

// The colour bar: viridis from its low end at the bottom to its high end at the top.
FigureImage colour_bar(double left, double top, double right, double bottom) {
    FigureImage bar;
    bar.width = 1;
    bar.height = VIRIDIS_SIZE;
    // Row 0 is the top of the image, so it takes the highest colour index and the last row takes
    // index 0. One pixel of width is enough because each row has a single colour.
    for (int row = 0; row < VIRIDIS_SIZE; ++row)
        bar.argb.push_back(section_colour(VIRIDIS_SIZE - 1 - row, 0, VIRIDIS_SIZE - 1));
    bar.left = left, bar.top = top, bar.right = right, bar.bottom = bottom;
    // The bar lies outside the plot area, where clipping to that area would remove it.
    bar.clipped = false;
    return bar;
}

}  // namespace

Figure layout_section(const FigureData& data, uint32_t selected, const FigureOptions& options) {
    Figure figure;
    figure_size(options, figure.width, figure.height);
    const double font = figure_font_size(figure.width, figure.height);
    static const double no_values = std::numeric_limits<double>::quiet_NaN();
    // With no variable given, the option's name still labels the colour bar and the values stay
    // null.
    const FigureVariable variable =
        data.variables.empty() ? FigureVariable{options.section_variable, options.section_variable, nullptr} : data.variables[0];

    const std::vector<double> x = across(data, options.by_profile);
    // Platform numbers are passed only for the time axis; by profile number the columns are made
    // without them.
    const std::vector<SectionColumn> columns =
        section_columns(x.data(), data.n_prof, options.by_profile ? nullptr : data.platform);
    std::vector<double> blank;
    SectionValues section{data.n_prof, data.n_levels, data.pressure, variable.values, data.pressure_floats, variable.floats};
    // Values may come as doubles or as floats, and either is enough. With neither, a grid of NaN
    // stands in, held by blank, which must live until the pixels are made.
    if (section.values == nullptr && section.values_floats == nullptr) {
        blank.assign(size_t{data.n_prof} * data.n_levels, no_values);
        section.values = blank.data();
    }
    if (section.pressure == nullptr && section.pressure_floats == nullptr) {
        section.pressure = section.values;
        section.pressure_floats = section.values_floats;
    }
    // The scan of every level is most of a redraw of a large file; axes fixed by --range
    // or --pressure-max need none (the figure window fixes both once).
    const bool pressure_fixed = range_of(options, "PRES") != nullptr || options.pressure_max > 0;
    const bool colours_fixed = range_of(options, variable.name) != nullptr;
    // The scan is skipped only if both scales are fixed; when one is free, it still runs for that
    // one.
    const std::optional<SectionRanges> ranges =
        pressure_fixed && colours_fixed ? std::nullopt : section_ranges(section, columns);

    // With the scan skipped, the 0..1 axis made here is a placeholder that the fixed range or
    // maximum below replaces. The colour axis follows the same pattern, with NaN ends leading to
    // 0..1.
    AxisTicks pressure = data_axis(0, ranges ? ranges->deepest : 1);
    if (const VariableRange* range = range_of(options, "PRES")) pressure = fixed_axis(range->minimum, range->maximum);
    else if (options.pressure_max > 0) pressure = fixed_axis(0, options.pressure_max);
    AxisTicks colours = ranges ? data_axis(ranges->least, ranges->most) : data_axis(NAN, NAN);
    if (const VariableRange* range = range_of(options, variable.name)) colours = fixed_axis(range->minimum, range->maximum);
    // The left end is taken from the first column alone, so it relies on the columns being ordered
    // from the left; the right end is searched for over all of them.
    const double x_min = columns.empty() ? 0 : columns.front().left;
    double x_max = 1;
    for (const SectionColumn& c : columns) x_max = std::max(x_max, c.right);
    // A zero-width axis would divide by zero when mapped to pixels, so it is widened by one: 5..5
    // becomes 5..6.
    if (!columns.empty() && !(x_max > x_min)) x_max = x_min + 1;
    const AxisTicks across_ticks = options.by_profile ? fixed_axis(x_min, x_max) : date_axis(x_min, x_max);

    const double tick = 0.4 * font;
    const double left = 1.2 * font + 0.7 * font + text_width(widest_tick(pressure), font) + 1.6 * font;
    const double bar_gap = 1.2 * font, bar_width = 1.4 * font;
    // Room for the gap, bar, tick, label and axis title: at font 10 this is 53 pixels plus the
    // widest label.
    const double right = bar_gap + bar_width + tick + 0.3 * font + text_width(widest_tick(colours), font) + 0.4 * font +
                         1.6 * font;
    figure.area = {left, title_height(font) + 1.2 * font, figure.width - right, figure.height - (tick + 3.2 * font)};
    const FigureArea& a = figure.area;
    add_title(figure, section_title(data, selected, columns, variable.label), font);

    const FigureAxis y_axis{"PRES", variable_label("PRES"), pressure, a.top, a.bottom, true, AXIS_BLACK};
    const std::string across_label =
        cp932_to_utf8(options.by_profile ? FIGURE_PROFILE_NUMBER_LABEL : FIGURE_DATE_LABEL);
    const FigureAxis x_axis{options.by_profile ? "N_PROF" : "JULD", across_label, across_ticks, a.left, a.right, false,
                            AXIS_BLACK};
    const double bar_left = a.right + bar_gap, bar_right = bar_left + bar_width;
    // The ends run from bottom to top, opposite to pressure, so the least value meets the lowest
    // colour of the bar.
    const FigureAxis bar_axis{variable.name, variable.label, colours, a.bottom, a.top, true, AXIS_BLACK};
    figure.axes = {y_axis, x_axis, bar_axis};

    // The cells, one sample per pixel of the area.
    FigureImage cells;
    // An area 612.4 pixels wide is sampled 612 times and the image is then placed on the exact
    // edges. At least one sample each way keeps a tiny figure from making an empty image.
    cells.width = std::max(1, static_cast<int>(std::lround(a.right - a.left)));
    cells.height = std::max(1, static_cast<int>(std::lround(a.bottom - a.top)));
    const SectionView view{cells.width, cells.height, x_min, x_max, pressure.minimum, pressure.maximum,
                           colours.minimum, colours.maximum};
    cells.argb = section_pixels(section, columns, view);
    cells.left = a.left, cells.top = a.top, cells.right = a.right, cells.bottom = a.bottom;
    figure.images.push_back(std::move(cells));
    figure.images.push_back(colour_bar(bar_left, a.top, bar_right, a.bottom));

    add_vertical_axis(figure, y_axis, a.left, true, false, font);
    add_horizontal_axis(figure, x_axis, a.bottom, false, font);
    add_vertical_axis(figure, bar_axis, bar_right, false, false, font);
    // The first corner is repeated as the fifth point to close the outline.
    figure.frame.push_back(
        {{{bar_left, a.top}, {bar_right, a.top}, {bar_right, a.bottom}, {bar_left, a.bottom}, {bar_left, a.top}},
         AXIS_BLACK, 1, false});

    // The selected profile: a line down its column, and a mark above it.
    for (const SectionColumn& c : columns) {
        // If no column belongs to the selected profile, neither line nor mark is drawn, though the
        // title still names it.
        if (c.profile != selected) continue;
        // The line stands at the profile's own x, which need not be the middle of its column.
        const double at = x_axis.pixel(c.x);
        figure.data.push_back({{{at, a.top}, {at, a.bottom}}, AXIS_BLACK, std::max(1.5, font / 8), true});
        figure.texts.push_back({"▼", {at, a.top}, font, AXIS_BLACK, 0.5, 1.0});
    }
    add_frame(figure);
    return figure;
}
