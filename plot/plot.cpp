#include "plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "text/number_format.h"

namespace {

const FontRequest NARROW_FONT{ROW_FACE_NAME, 16, 9};
const FontRequest WIDE_FONT{ROW_FACE_NAME, 16, 13};

static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended format expected");

// A pixel is an integer by truncation toward zero, and only when it is one. Converting a
// long double to int directly switches the x87 rounding mode twice per pixel, which
// dominated the plot; adding and removing 1.5 * 2^63 rounds to an integer in place, and
// an integer of 32 bits converts exactly through double.
std::optional<int32_t> to_pixel(long double value) {
    constexpr long double below = std::numeric_limits<int32_t>::min() - 1.0L;
    constexpr long double above = std::numeric_limits<int32_t>::max() + 1.0L;
    if (!(value > below && value < above)) return std::nullopt;  // also NaN
    constexpr long double round_to_integer = 0x1.8p63L;
    long double whole = (value + round_to_integer) - round_to_integer;
    if (value >= 0 && whole > value) whole -= 1;
    if (value < 0 && whole < value) whole += 1;
    return static_cast<int32_t>(static_cast<double>(whole));
}

int32_t axis_bottom(int32_t pressure_max) {
    return pressure_max >= 1 ? pressure_max : PLOT_PRESSURE_MAX;
}

// The default bottom's factor is the literal 0.001, which is what 1/1000 rounds to; every
// other bottom takes 1/N rounded the same way, so that no bottom is drawn apart.
long double pressure_factor(int32_t pressure_max) {
    const int32_t bottom = axis_bottom(pressure_max);
    return bottom == PLOT_PRESSURE_MAX ? 0.001L : 1.0L / bottom;
}

std::optional<int32_t> scale_by_factor(float pressure, long double factor, int origin, int span) {
    const long double fraction = factor * static_cast<long double>(pressure);
    const long double scaled = fraction * span;
    return to_pixel(scaled + origin);
}

// A whole bound as an integer of at least 2 characters; another (a range made for a
// variable shown in place of temperature or salinity) as its shortest text.
std::string range_text(float bound) {
    std::string text;
    if (std::isfinite(bound) && bound != std::trunc(bound)) {
        append_shortest(text, bound);
        return text;
    }
    if (const std::optional<int32_t> whole = to_pixel(bound)) append_space_padded(text, *whole, 2);
    return text;
}

// Labels of more than two characters (those of variables shown in place of temperature or
// salinity) are drawn in the narrow font and their rectangles widened to hold them,
// away from the edge the two-character ones keep.
constexpr size_t CELLS = 2;
const FontRequest& font_for(const std::string& text, const FontRequest& font) {
    return text.size() <= CELLS ? font : NARROW_FONT;
}
int width_for(const std::string& text, int cells_width) {
    return text.size() <= CELLS ? cells_width : static_cast<int>(text.size()) * NARROW_FONT.width + 1;
}

PlotLabel label(std::string text, int left, int top, int right, int bottom, Colour colour,
                const FontRequest& font) {
    return PlotLabel{std::move(text), left, top, right, bottom, colour, font};
}

// A range label whose left edge stays, or whose right edge stays.
PlotLabel left_label(std::string text, int left, int top, int cells_width, int bottom, Colour colour,
                     const FontRequest& font) {
    const int width = width_for(text, cells_width);
    const FontRequest& used = font_for(text, font);
    return label(std::move(text), left, top, left + width, bottom, colour, used);
}
PlotLabel right_label(std::string text, int right, int top, int cells_width, int bottom, Colour colour,
                      const FontRequest& font) {
    const int width = width_for(text, cells_width);
    const FontRequest& used = font_for(text, font);
    return label(std::move(text), right - width, top, right, bottom, colour, used);
}

// An axis's name across, centred on `mid_x`: one letter as the wide font's cell of 20 px,
// a longer name in the narrow font, cut to `most` pixels.
PlotLabel name_across(const std::string_view name, int mid_x, int top, int bottom, int most, Colour colour) {
    if (name.size() <= 1) return label(std::string(name), mid_x - 10, top, mid_x + 10, bottom, colour, WIDE_FONT);
    const size_t fits = static_cast<size_t>(std::max(most, NARROW_FONT.width) / NARROW_FONT.width);
    std::string text(name.substr(0, fits));
    const int half = (static_cast<int>(text.size()) * NARROW_FONT.width + 1) / 2;
    return label(std::move(text), mid_x - half, top, mid_x + half + 1, bottom, colour, NARROW_FONT);
}

// The T-S diagram's upright axis name left of the axis: one letter as it always was, a
// longer name one letter a line, cut to `most` pixels of height.
PlotLabel name_upright(const std::string_view name, int axis_left, int mid_y, int most, Colour colour) {
    if (name.size() <= 1) return label(std::string(name), axis_left - 21, mid_y - 9, axis_left - 2, mid_y + 9, colour, WIDE_FONT);
    constexpr int LINE = 16;
    const size_t fits = static_cast<size_t>(std::max(most, LINE) / LINE);
    const size_t letters = std::min(name.size(), fits);
    std::string text;
    for (size_t i = 0; i < letters; ++i) {
        if (i > 0) text += '\n';
        text += name[i];
    }
    const int half = static_cast<int>(letters) * LINE / 2;
    return label(std::move(text), axis_left - 21, mid_y - half, axis_left - 2, mid_y + half + 2, colour, WIDE_FONT);
}

// Each pressure label ends 2 px left of the axis, one pixel wider than its characters.
PlotLabel pressure_label(std::string text, int axis_left, int top, int bottom) {
    const int width = static_cast<int>(text.size()) * NARROW_FONT.width + 1;
    return label(std::move(text), axis_left - 2 - width, top, axis_left - 2, bottom, BLACK,
                 NARROW_FONT);
}

// Two characters fit between the box's frame and the axis; a longer bottom label ("1500",
// "20k") would be cut by the box's edge there, so it starts 2 px right of the axis instead,
// inside the axis rectangle.
PlotLabel bottom_pressure_label(std::string text, const PlotLayout& g, int top, int bottom) {
    PlotLabel left_of_axis = pressure_label(text, g.axis_left, top, bottom);
    if (left_of_axis.left > g.box_left) return left_of_axis;
    const int width = left_of_axis.right - left_of_axis.left;
    return label(std::move(text), g.axis_left + 2, top, g.axis_left + 2 + width, bottom, BLACK, NARROW_FONT);
}

void add_profile_labels(PlotPicture& out, const PlotLayout& g, const AxisRanges& axes,
                        int32_t pressure_max) {
    const int L = g.axis_left, T = g.axis_top, R = g.axis_right, B = g.axis_bottom;
    const int mid_x = (L + R) / 2, mid_y = (T + B) / 2;
    const PlotLabel temp_min = left_label(range_text(axes.temp_min), L - 8, T - 18, 20, T, RED, NARROW_FONT);
    const PlotLabel temp_max = right_label(range_text(axes.temp_max), R + 8, T - 18, 20, T, RED, NARROW_FONT);
    const PlotLabel psal_min = left_label(range_text(axes.psal_min), L - 8, T - 36, 20, T - 18, BLUE, NARROW_FONT);
    const PlotLabel psal_max = right_label(range_text(axes.psal_max), R + 8, T - 36, 20, T - 18, BLUE, NARROW_FONT);
    // A name keeps clear of its row's range labels.
    const auto room = [mid_x](const PlotLabel& low, const PlotLabel& high) {
        return 2 * std::min(mid_x - low.right, high.left - mid_x) - 2;
    };
    out.push_back(temp_min);
    out.push_back(temp_max);
    out.push_back(psal_min);
    out.push_back(psal_max);
    out.push_back(pressure_label("0", L, T - 9, T + 9));
    out.push_back(bottom_pressure_label(pressure_max_label(pressure_max), g, B - 11, B + 7));
    out.push_back(name_across(axes.temp_label, mid_x, T - 18, T, room(temp_min, temp_max), RED));
    out.push_back(name_across(axes.psal_label, mid_x, T - 36, T - 18, room(psal_min, psal_max), BLUE));
    out.push_back(label("P", L - 21, mid_y - 9, L - 2, mid_y + 9, BLACK, WIDE_FONT));
}

// The range labels here are two cells of the wide font, 26 px, so their rectangles are
// that wide: the salinity ones keep their outer edge, the temperature ones start at the
// box's left edge. Between that edge and the axis lie only 25 columns, so the second
// cell's last column, which the font leaves blank, falls on the axis.
void add_ts_labels(PlotPicture& out, const PlotLayout& g, const AxisRanges& axes) {
    const int L = g.axis_left, T = g.axis_top, R = g.axis_right, B = g.axis_bottom;
    const int mid_x = (L + R) / 2, mid_y = (T + B) / 2;
    const int two_cells = 2 * WIDE_FONT.width;
    const int temp_left = g.box_left;
    const PlotLabel psal_min = left_label(range_text(axes.psal_min), L - 8, T - 18, two_cells, T, BLUE, WIDE_FONT);
    const PlotLabel psal_max = right_label(range_text(axes.psal_max), R + 8, T - 18, two_cells, T, BLUE, WIDE_FONT);
    out.push_back(psal_min);
    out.push_back(psal_max);
    out.push_back(left_label(range_text(axes.temp_max), temp_left, T - 9, two_cells, T + 9, RED, WIDE_FONT));
    out.push_back(left_label(range_text(axes.temp_min), temp_left, B - 11, two_cells, B + 7, RED, WIDE_FONT));
    const int across = 2 * std::min(mid_x - psal_min.right, psal_max.left - mid_x) - 2;
    out.push_back(name_across(axes.psal_label, mid_x, T - 18, T, across, BLUE));
    // Between the range labels at the axis's ends.
    out.push_back(name_upright(axes.temp_label, L, mid_y, (B - 11) - (T + 9) - 4, RED));
}

bool inside(const std::optional<int32_t>& v, int low, int high) {
    return v && low <= *v && *v <= high;
}

// Maps one level of the selected profile to its pixel along one axis.
struct AxisScale {
    const float* values;
    bool is_pressure;
    float minimum, maximum;
    int origin, span;
    long double pressure_factor = 0;

    std::optional<int32_t> operator()(size_t level) const {
        return is_pressure ? scale_by_factor(values[level], pressure_factor, origin, span)
                           : scale_linear(values[level], minimum, maximum, origin, span);
    }
};

// Segments between consecutive levels, each kept only when both ends lie in the axis
// rectangle; none is clipped. Each level is scaled once and shared by its two segments.
void add_curve(PlotPicture& out, const PlotLayout& g, size_t n_levels, const AxisScale& x,
               const AxisScale& y, Colour colour) {
    auto x1 = x(0), y1 = y(0);
    bool visible1 = inside(x1, g.axis_left, g.axis_right) && inside(y1, g.axis_top, g.axis_bottom);
    for (size_t l = 1; l < n_levels; ++l) {
        const auto x2 = x(l), y2 = y(l);
        const bool visible2 =
            inside(x2, g.axis_left, g.axis_right) && inside(y2, g.axis_top, g.axis_bottom);
        if (visible1 && visible2) out.push_back(PlotLine{*x1, *y1, *x2, *y2, colour});
        x1 = x2, y1 = y2, visible1 = visible2;
    }
}

}  // namespace

PlotLayout plot_layout(PlotMode mode) {
    const int box_left = PLOT_BOX_LEFT, box_top = PLOT_BOX_TOP, box_right = PLOT_BOX_RIGHT;
    const bool ts = mode == PlotMode::TsDiagram;
    const int box_bottom = ts ? 250 : PLOT_BOX_BOTTOM;
    const int axis_top = box_top + (ts ? 22 : 40);
    return PlotLayout{box_left,       box_top,         box_right, box_bottom,
                      box_left + 25, box_right - 10, axis_top,  box_bottom - 10};
}

std::optional<int32_t> scale_linear(float value, float minimum, float maximum, int origin,
                                    int span) {
    const long double difference = static_cast<long double>(value) - minimum;
    const long double range = static_cast<long double>(maximum) - minimum;
    const long double quotient = difference / range;
    const long double scaled = quotient * span;
    return to_pixel(scaled + origin);
}

std::optional<int32_t> scale_pressure(float pressure, int origin, int span,
                                      int32_t pressure_max) {
    return scale_by_factor(pressure, pressure_factor(pressure_max), origin, span);
}

std::string pressure_max_label(int32_t pressure_max) {
    const int32_t bottom = axis_bottom(pressure_max);
    return bottom % 1000 == 0 ? std::to_string(bottom / 1000) + "k" : std::to_string(bottom);
}

PlotPicture build_plot(PlotMode mode, int32_t selected, const ProfileData& dataset,
                       const AxisRanges& axes, int32_t pressure_max) {
    const LevelArrays& lv = dataset.levels;
    ProfileLevels levels;
    if (selected >= 1 && static_cast<uint32_t>(selected) <= dataset.n_prof && lv[PRES] &&
        lv[TEMP] && lv[PSAL]) {
        const size_t start = (static_cast<size_t>(selected) - 1) * dataset.n_levels;
        levels = {lv[PRES].get() + start, lv[TEMP].get() + start, lv[PSAL].get() + start,
                  dataset.n_levels};
    }
    return build_plot(mode, levels, axes, pressure_max);
}

PlotPicture build_plot(PlotMode mode, const ProfileLevels& levels, const AxisRanges& axes,
                       int32_t pressure_max) {
    PlotPicture out;
    if (mode != PlotMode::Profiles && mode != PlotMode::TsDiagram) return out;
    const PlotLayout g = plot_layout(mode);

    const size_t n_levels = levels.count;
    const bool has_curves = n_levels >= 2 && levels.pres && levels.temp && levels.psal;
    const size_t curves = mode == PlotMode::Profiles ? 2 : 1;
    out.reserve(5 + 9 + (has_curves ? curves * (n_levels - 1) : 0));

    out.push_back(PlotRect{g.box_left, g.box_top, g.box_right, g.box_bottom, WHITE, LIGHT_GREY});
    out.push_back(PlotLine{g.box_left, g.box_top, g.box_left, g.box_bottom, FRAME_GREY});
    out.push_back(PlotLine{g.box_left, g.box_top, g.box_right, g.box_top, FRAME_GREY});
    out.push_back(PlotLine{g.axis_left, g.axis_top, g.axis_left, g.axis_bottom, BLACK});
    out.push_back(PlotLine{g.axis_left, g.axis_top, g.axis_right, g.axis_top, BLACK});
    if (mode == PlotMode::Profiles) {
        add_profile_labels(out, g, axes, pressure_max);
    } else {
        add_ts_labels(out, g, axes);
    }
    if (!has_curves) return out;

    const int across = g.axis_right - g.axis_left;
    const AxisScale salinity{levels.psal, false, axes.psal_min, axes.psal_max, g.axis_left,
                             across};
    if (mode == PlotMode::Profiles) {
        const AxisScale pressure{levels.pres, true, 0, 0, g.axis_top, g.axis_bottom - g.axis_top,
                                 pressure_factor(pressure_max)};
        const AxisScale temperature{levels.temp, false, axes.temp_min, axes.temp_max,
                                    g.axis_left, across};
        add_curve(out, g, n_levels, salinity, pressure, BLUE);
        add_curve(out, g, n_levels, temperature, pressure, RED);
    } else {
        const AxisScale temperature{levels.temp, false, axes.temp_min, axes.temp_max,
                                    g.axis_bottom, g.axis_top - g.axis_bottom};
        add_curve(out, g, n_levels, salinity, temperature, BLACK);
    }
    return out;
}
