/*
 * Lays out the parts that figures share as pixel items appended to a Figure: the title, the area's
 * outline, axes with their ticks and names, and curves broken at gaps. The figure's size and area,
 * and the ticks and pixel ends of its axes, must be set first, since positions are worked out from
 * them. Spacing is in multiples of the font size, so the layout scales with it.
 */
#include "figure/axes_layout.h"

#include <algorithm>
#include <cmath>

#include "figure/figure_data.h"

double figure_font_size(int width, int height) {
    // 800 by 600 gives 600 / 50 = 12; 300 by 200 would give 4 and is raised to 9.
    return std::clamp(std::min(width, height) / 50.0, 9.0, 40.0);
}

double title_height(double font) { return 2 * 1.4 * font + 0.8 * font; }

double text_width(size_t characters, double font) { return static_cast<double>(characters) * 0.5 * font; }

void add_title(Figure& figure, const std::string& title, double font) {
    figure.title = title;
    const size_t line_end = title.find('\n');
    const double size = 1.1 * font;
    figure.texts.push_back({title.substr(0, line_end), {figure.width / 2.0, 0.5 * font}, size, AXIS_BLACK, 0.5, 0});
    // For a title of one line, line_end is npos and the substr above took it whole.
    if (line_end != std::string::npos)
        figure.texts.push_back(
            {title.substr(line_end + 1), {figure.width / 2.0, 0.5 * font + 1.4 * font}, font, AXIS_BLACK, 0.5, 0});
}

void add_frame(Figure& figure) {
    const FigureArea& a = figure.area;
    figure.frame.push_back(
        {{{a.left, a.top}, {a.right, a.top}, {a.right, a.bottom}, {a.left, a.bottom}, {a.left, a.top}},
         AXIS_BLACK, 1, false});
}

size_t widest_tick(const AxisTicks& ticks) {
    // At least one character, so that an axis without ticks still leaves room between its line and
    // its name.
    size_t widest = 1;
    for (size_t i = 0; i < ticks.values.size(); ++i) widest = std::max(widest, tick_label(ticks, i).size());
    return widest;
}

void add_vertical_axis(Figure& figure, const FigureAxis& axis, double x, bool left, bool grid, double font) {
    const double side = left ? -1 : 1, tick = 0.4 * font;
    for (size_t i = 0; i < axis.ticks.values.size(); ++i) {
        const double y = axis.pixel(axis.ticks.values[i]);
        if (grid) figure.data.push_back({{{figure.area.left, y}, {figure.area.right, y}}, GRID_GREY, 1, true});
        figure.frame.push_back({{{x, y}, {x + side * tick, y}}, axis.colour, 1, false});
        figure.texts.push_back({tick_label(axis.ticks, i), {x + side * (tick + 0.3 * font), y}, font,
                                axis.colour, left ? 1.0 : 0.0, 0.5});
    }
    // Past the tick, its gap, the widest label and one more gap: font 10 and four characters give
    // 4 + 3 + 20 + 4 = 31 px.
    const double labels = tick + 0.3 * font + text_width(widest_tick(axis.ticks), font) + 0.4 * font;
    figure.texts.push_back({axis.label, {x + side * labels, (axis.from + axis.to) / 2}, font, axis.colour,
                            left ? 1.0 : 0.0, 0.5, true});
    // The pixel ends come in either order, since an axis may grow upward.
    figure.frame.push_back({{{x, std::min(axis.from, axis.to)}, {x, std::max(axis.from, axis.to)}}, axis.colour, 1, false});
}

void add_horizontal_axis(Figure& figure, const FigureAxis& axis, double y, bool above, double font) {
    const double side = above ? -1 : 1, tick = 0.4 * font;
    const double align = above ? 1.0 : 0.0;
    for (size_t i = 0; i < axis.ticks.values.size(); ++i) {
        const double x = axis.pixel(axis.ticks.values[i]);
        figure.frame.push_back({{{x, y}, {x, y + side * tick}}, axis.colour, 1, false});
        figure.texts.push_back({tick_label(axis.ticks, i), {x, y + side * (tick + 0.15 * font)}, font,
                                axis.colour, 0.5, align});
    }
    figure.texts.push_back({axis.label, {(axis.from + axis.to) / 2, y + side * (tick + 1.45 * font)}, font,
                            axis.colour, 0.5, align});
    figure.frame.push_back({{{axis.from, y}, {axis.to, y}}, axis.colour, 1, false});
}

void add_curve(std::vector<FigurePath>& out, const double* xs, const double* ys, size_t count,
               const FigureAxis& x_axis, const FigureAxis& y_axis, Colour colour, double width,
               std::vector<FigureMarker>* lone) {
    FigurePath path{{}, colour, width, true};
    const auto end_run = [&] {
        if (path.points.size() >= 2) out.push_back(path);
        // One point makes no line: it becomes a dot of radius 1.2 times the line width, or is
        // dropped when lone is null.
        if (path.points.size() == 1 && lone != nullptr) lone->push_back({path.points[0], colour, 1.2 * width});
        path.points.clear();
    };
    for (size_t l = 0; l < count; ++l) {
        if (is_data(xs[l]) && is_data(ys[l])) {
            path.points.push_back({x_axis.pixel(xs[l]), y_axis.pixel(ys[l])});
            continue;
        }
        end_run();
    }
    // The last run has no gap after it to end it.
    end_run();
}
