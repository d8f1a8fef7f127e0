#pragma once
// The figure kinds laid out as plain data (figure/figure.h), without pixels.

#include <cstdint>

#include "figure/figure.h"
#include "figure/figure_data.h"
#include "figure/figure_options.h"

// profile: each variable of `data` against pressure, pressure growing downward, each on an
// x axis of its own stacked above the area; `profile` is 0-based.
Figure layout_profile(const FigureData& data, uint32_t profile, const FigureOptions& options);

// ts: practical salinity (data.variables[0]) across, potential temperature
// (data.variables[1]) up, with the σ0 isopycnals behind.
Figure layout_ts(const FigureData& data, uint32_t profile, const FigureOptions& options);
