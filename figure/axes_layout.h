#pragma once
// The parts every figure kind lays out the same way: its font size, title, frame and axes.

#include <string>

#include "figure/figure.h"

// The em of the figure's text, from its size: 1/50 of its shorter side, 9 to 40 px.
double figure_font_size(int width, int height);
// The height the two title lines take above everything else.
double title_height(double font);
// The width of a text of `characters` half-width characters (IPAGothic: half an em each).
double text_width(size_t characters, double font);

inline constexpr Colour GRID_GREY = 0xE8E8E8;
inline constexpr Colour OTHERS_GREY = 0xCCCCCC;
inline constexpr Colour AXIS_BLACK = 0x000000;
constexpr Colour colour_of(int red, int green, int blue) {
    return static_cast<Colour>(red | green << 8 | blue << 16);
}

void add_title(Figure& figure, const std::string& title, double font);
// The area's outline.
void add_frame(Figure& figure);
// A vertical axis along x (its ticks and labels to the left when `left`), with its name
// set upright beside the tick labels; the grid lines across the area when `grid`.
void add_vertical_axis(Figure& figure, const FigureAxis& axis, double x, bool left, bool grid, double font);
// A horizontal axis along y, its ticks, labels and name above it when `above`, else below.
void add_horizontal_axis(Figure& figure, const FigureAxis& axis, double y, bool above, double font);
// The widest tick label's characters.
size_t widest_tick(const AxisTicks& ticks);

// The paths of one profile's curve through (x, y) pixels, broken at each level where
// either value is no data; a level alone between gaps becomes a dot in `lone`, when given.
void add_curve(std::vector<FigurePath>& out, const double* xs, const double* ys, size_t count,
               const FigureAxis& x_axis, const FigureAxis& y_axis, Colour colour, double width,
               std::vector<FigureMarker>* lone = nullptr);
