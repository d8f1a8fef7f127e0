#pragma once
// The map's extent and projection. The projection is equirectangular: x runs with the
// longitude times `aspect`, the cosine of the middle latitude, and y with the latitude,
// so shapes are true near the middle of the map. Near a pole the cosine is floored at
// MOST_POLAR_ASPECT, so a map of the Arctic stays as wide as it is tall.

#include <cstddef>
#include <optional>

#include "coast/geo.h"

inline constexpr double MOST_POLAR_ASPECT = 0.2;  // the cosine of 78.5 degrees

struct MapExtent {
    GeoBox box;
    double aspect = 1.0;  // the width of a degree of longitude in degrees of latitude
    bool operator==(const MapExtent&) const = default;
};

// Whether a stored position is one: finite, latitude within -90 to 90 and longitude within
// -180 to 360 (Argo's fill, 99999, is not).
bool is_position(double lon, double lat);

// The extent of the `count` positions that are ones: the shortest run of longitudes that
// holds them all (179E and 179W give a box around 180, not the whole world), widened on
// each side by a tenth of the span and at least MAP_MARGIN_DEGREES, the latitudes kept
// within -90 and 90. A run that would reach round the world is the world from -180 to 180.
// std::nullopt when no position is one.
inline constexpr double MAP_MARGIN_DEGREES = 1.0;
std::optional<MapExtent> map_extent(const float* lon, const float* lat, size_t count);

// The extent widened, about its middle, in longitude or in latitude so that it fills a
// frame `width` by `height` (any unit) with the extent's aspect; it never grows beyond
// the world, so a map may then leave the frame's sides or top and bottom empty.
MapExtent fit_to_frame(const MapExtent& extent, double width, double height);

// `lon` moved by whole turns into [west, west + 360).
double unwrap_longitude(double lon, double west);
