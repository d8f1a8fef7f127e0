#pragma once
// A labelled figure laid out as plain data: what is drawn where, in pixels from the top
// left, with its axes and title kept beside the items for those who check them.

#include <cstdint>
#include <string>
#include <vector>

#include "base/colour.h"
#include "figure/ticks.h"

struct FigurePoint {
    double x, y;
};

// A line through its points, drawn clipped to the plot area when `clipped`.
struct FigurePath {
    std::vector<FigurePoint> points;
    Colour colour;
    double width;
    bool clipped;
};

struct FigureMarker {
    FigurePoint at;
    Colour colour;
    double radius;
};

struct FigureRect {
    double left, top, right, bottom;
    Colour fill;
};

// UTF-8 text placed by its anchor: align_x 0 puts its left edge at `at`, 0.5 its middle,
// 1 its right edge; align_y the same from its top. Vertical text reads upward.
// A filled outline, drawn clipped to the area: land or a lake on the map.
struct FigurePolygon {
    std::vector<FigurePoint> points;
    Colour fill;
};

// A block of pixels, Cairo's ARGB32 words row by row (a clear word leaves what is
// behind), stretched over left..right and top..bottom pixel for pixel, unsmoothed: the
// section's cells, the colour bar.
struct FigureImage {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool clipped = true;
};

struct FigureText {
    std::string text;
    FigurePoint at;
    double size;  // pixels, the font's em
    Colour colour;
    double align_x, align_y;
    bool vertical = false;
};

struct FigureArea {
    double left, top, right, bottom;
};

// One axis: the variable it shows, its label, its range and ticks, and the pixels its
// ends fall on (top to bottom of the area for a vertical axis, left to right otherwise).
struct FigureAxis {
    std::string variable;  // "PRES", "TEMP", "THETA"...
    std::string label;     // "水温 (°C)"
    AxisTicks ticks;
    double from, to;       // pixels of ticks.minimum and ticks.maximum
    bool vertical;
    Colour colour;
    // The pixel of `value` along the axis.
    double pixel(double value) const {
        return from + (value - ticks.minimum) / (ticks.maximum - ticks.minimum) * (to - from);
    }
};

// Drawn in this order: the background, `rects`, `fills`, `images`, `data` and `markers`
// (clipped to the area where they ask), the `frame` paths and the texts.
struct Figure {
    int width = 0, height = 0;
    Colour background = WHITE;
    FigureArea area{};
    std::string title;  // its lines separated by '\n', as drawn
    std::vector<FigureAxis> axes;
    std::vector<double> isopycnals;  // σ0 of each isopycnal drawn
    // --isopycnal-step gives more than ISOPYCNAL_MOST over the σ0 of the axes: none drawn.
    bool isopycnal_step_too_small = false;
    double sigma0_low = 0, sigma0_high = 0;  // over the axes' box
    std::vector<FigureRect> rects;
    std::vector<FigurePolygon> fills;
    std::vector<FigureImage> images;
    std::vector<FigurePath> data;
    std::vector<FigureMarker> markers;
    std::vector<FigurePath> frame;
    std::vector<FigureText> texts;
};
