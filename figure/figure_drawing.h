#pragma once
// A laid-out figure drawn by Cairo, its text set by Pango through fontconfig: one drawing
// for the PNG raster, the SVG and the PDF.

#include <string>

#include "figure/figure.h"
#include "figure/figure_options.h"
#include "render/png_file.h"

// The face of every text; fontconfig finds it, or its closest match.
inline constexpr const char FIGURE_FONT_FAMILY[] = "IPAGothic";

// The figure's pixels, one per unit of its size, on its background.
RgbImage draw_figure_pixels(const Figure& figure);

// The file's bytes in `format` (Png, Svg or Pdf; FromName gives Png); SVG and PDF measure
// one point per pixel. Empty when Cairo fails (no memory).
std::string draw_figure(const Figure& figure, FigureFormat format);
