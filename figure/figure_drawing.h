#pragma once
// A laid-out figure drawn by Cairo, its text set by Pango through fontconfig: one drawing
// for the PNG raster, the SVG and the PDF.

#include <cstdint>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "figure/figure_options.h"
#include "render/png_file.h"

// The face of every text; fontconfig finds it, or its closest match.
inline constexpr const char FIGURE_FONT_FAMILY[] = "IPAGothic";

// The figure's pixels, one per unit of its size, on its background.
RgbImage draw_figure_pixels(const Figure& figure);

// A figure drawn for a screen: `scale` device pixels to each pixel of the figure's size,
// so that its text is set at the screen's resolution. Opaque 0xFFRRGGBB words in the
// machine's order (Cairo's ARGB32, Qt's RGB32), `width` to a row.
struct FigurePixels {
    int width = 0, height = 0;  // device pixels
    double scale = 1;
    std::vector<uint32_t> words;
};
// Empty (0 x 0) when Cairo fails or a side comes to no pixel.
FigurePixels draw_figure_scaled(const Figure& figure, double scale);

// The file's bytes in `format` (Png, Svg or Pdf; FromName gives Png); SVG and PDF measure
// one point per pixel. Empty when Cairo fails (no memory).
std::string draw_figure(const Figure& figure, FigureFormat format);
