#pragma once
// The figure kinds laid out as plain data (figure/figure.h), without pixels.

#include <cstdint>
#include <optional>

#include "coast/gshhg.h"
#include "coast/map_extent.h"
#include "figure/figure.h"
#include "figure/figure_data.h"
#include "figure/figure_options.h"

// profile: each variable of `data` against pressure, pressure growing downward, each on an
// x axis of its own stacked above the area; `profile` is 0-based.
Figure layout_profile(const FigureData& data, uint32_t profile, const FigureOptions& options);

// ts: practical salinity (data.variables[0]) across, potential temperature
// (data.variables[1]) up, with the σ0 isopycnals behind.
Figure layout_ts(const FigureData& data, uint32_t profile, const FigureOptions& options);

// section: data.variables[0] coloured, its colour bar beside, over the time (data.juld)
// or with --by-profile the profile number across, and pressure down; `profile` (0-based)
// marked. Where there is no profile or no value the area stays blank.
Figure layout_section(const FigureData& data, uint32_t profile, const FigureOptions& options);

// map: the extent of the positions (data.longitude, data.latitude) fitted to the map's
// area in a figure of `options`; std::nullopt when no profile has a position.
std::optional<MapExtent> map_figure_extent(const FigureData& data, const FigureOptions& options);
// The map of that extent: the land and coastlines of `coast` (none where it failed), the
// labelled gridlines, every position joined in time order, and the first, the last and
// `profile` (0-based) marked.
Figure layout_map(const FigureData& data, uint32_t profile, const FigureOptions& options, const MapExtent& extent,
                  const Coast& coast);
