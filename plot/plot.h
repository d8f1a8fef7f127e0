#pragma once
// Plot geometry: the box, axes, labels and curve segments as plain drawing items.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/browse.h"
#include "core/dataset.h"

enum PlotMode : int { PLOT_PROFILES = 1, PLOT_TS = 2 };

// Colours as the 0x00BBGGRR colour word.
using Colour = uint32_t;
inline constexpr Colour LIGHT_GREY = 0xC0C0C0;
inline constexpr Colour WHITE = 0xFFFFFF;
inline constexpr Colour FRAME_GREY = 0x7F7F7F;
inline constexpr Colour BLACK = 0x000000;
inline constexpr Colour RED = 0x0000FF;
inline constexpr Colour BLUE = 0xFF0000;

struct PlotLayout {
    int box_left, box_top, box_right, box_bottom;
    int axis_left, axis_right, axis_top, axis_bottom;
    bool operator==(const PlotLayout&) const = default;
};

// Fixed pitch, default weight and charset; only face and cell size vary.
struct FontRequest {
    std::string face;  // CP932
    int height = 0;
    int width = 0;
    bool operator==(const FontRequest&) const = default;
};

struct PlotRect {
    int left, top, right, bottom;
    Colour fill, outline;
    bool operator==(const PlotRect&) const = default;
};
struct PlotLine {
    int x1, y1, x2, y2;
    Colour colour;
    bool operator==(const PlotLine&) const = default;
};
struct PlotLabel {
    std::string text;
    int left, top, right, bottom;
    Colour colour;
    FontRequest font;
    bool operator==(const PlotLabel&) const = default;
};
using PlotItem = std::variant<PlotRect, PlotLine, PlotLabel>;
using PlotPicture = std::vector<PlotItem>;

PlotLayout plot_layout(int plot_mode);

// Pixels; std::nullopt for a value that is not finite or a pixel beyond 32 bits,
// which lies outside every axis rectangle.
std::optional<int32_t> scale_linear(float value, float minimum, float maximum, int origin,
                                    int span);
std::optional<int32_t> scale_pressure(float pressure, int origin, int span);

PlotPicture build_plot(const BrowseState& state, const ProfileDataset& dataset,
                       const AxisRanges& axes);
