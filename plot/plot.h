#pragma once
// Plot geometry: the box, axes, labels and curve segments as plain drawing items.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/colour.h"
#include "base/font.h"
#include "base/modes.h"
#include "base/profile_data.h"

// The box the profile plot fills; the T-S diagram takes its upper part.
inline constexpr int PLOT_BOX_LEFT = 540, PLOT_BOX_TOP = 10, PLOT_BOX_RIGHT = 780,
                     PLOT_BOX_BOTTOM = 520;

struct PlotLayout {
    int box_left, box_top, box_right, box_bottom;
    int axis_left, axis_right, axis_top, axis_bottom;
    bool operator==(const PlotLayout&) const = default;
};

// In the order of Surface::rectangle: the outline, then the inside.
struct PlotRect {
    int left, top, right, bottom;
    Colour outline, fill;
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

PlotLayout plot_layout(PlotMode mode);

// Pixels; std::nullopt for a value that is not finite or a pixel beyond 32 bits,
// which lies outside every axis rectangle.
std::optional<int32_t> scale_linear(float value, float minimum, float maximum, int origin,
                                    int span);
// The pressure axis runs from 0 down to `pressure_max` dbar (1 or more; anything else
// gives the default).
inline constexpr int32_t PLOT_PRESSURE_MAX = 1000;
std::optional<int32_t> scale_pressure(float pressure, int origin, int span,
                                      int32_t pressure_max = PLOT_PRESSURE_MAX);
// The bottom label of the pressure axis: "1k", "2k"... for whole thousands, else the number.
std::string pressure_max_label(int32_t pressure_max);

// One profile's levels: `count` values in each array; none draws no curves.
struct ProfileLevels {
    const float* pres = nullptr;
    const float* temp = nullptr;
    const float* psal = nullptr;
    size_t count = 0;
};

// The plot of `selected` (1-based; 0 for none, which draws no curves).
PlotPicture build_plot(PlotMode mode, int32_t selected, const ProfileData& dataset,
                       const AxisRanges& axes, int32_t pressure_max = PLOT_PRESSURE_MAX);
// The plot of one profile's levels.
PlotPicture build_plot(PlotMode mode, const ProfileLevels& levels, const AxisRanges& axes,
                       int32_t pressure_max = PLOT_PRESSURE_MAX);
