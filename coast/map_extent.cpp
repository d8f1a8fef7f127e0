/*
 * Chooses the box of longitudes and latitudes that a set of positions needs, and stretches it to a
 * frame. map_extent drops what is_position refuses, finds the shortest run of longitudes on the
 * circle and adds margins; fit_to_frame then widens one direction, keeping the aspect map_extent
 * set.
 */
#include "coast/map_extent.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

bool is_position(double lon, double lat) {
    return std::isfinite(lon) && std::isfinite(lat) && lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 360.0;
}

// fmod keeps the sign of its first argument, hence the extra turn: -170 from west 0 gives -170,
// then 190.
double unwrap_longitude(double lon, double west) {
    double turned = west + std::fmod(lon - west, 360.0);
    if (turned < west) turned += 360.0;
    return turned;
}

namespace {

double aspect_of(const GeoBox& box) {
    const double middle = (box.south + box.north) / 2.0;
    return std::max(std::cos(middle * std::numbers::pi / 180.0), MOST_POLAR_ASPECT);
}

double margin(double span) { return std::max(span / 10.0, MAP_MARGIN_DEGREES); }

}  // namespace

std::optional<MapExtent> map_extent(const float* lon, const float* lat, size_t count) {
    std::vector<double> lons;
    double south = 90.0, north = -90.0;
    for (size_t i = 0; i < count; ++i) {
        if (!is_position(lon[i], lat[i])) continue;
        lons.push_back(unwrap_longitude(lon[i], 0.0));
        south = std::min(south, double{lat[i]});
        north = std::max(north, double{lat[i]});
    }
    if (lons.empty()) return std::nullopt;
    std::sort(lons.begin(), lons.end());
    // The run starts after the widest gap between neighbours, the one across 360 included.
    double widest = lons.front() + 360.0 - lons.back();
    double start = lons.front();
    for (size_t i = 1; i < lons.size(); ++i) {
        if (lons[i] - lons[i - 1] > widest) {
            widest = lons[i] - lons[i - 1];
            start = lons[i];
        }
    }
    const double span = 360.0 - widest;
    MapExtent extent;
    const double across = margin(span);
    // With a tenth added on each side, this is reached from a span of 300.
    if (span + 2.0 * across >= 360.0) {
        extent.box.west = -180.0;
        extent.box.east = 180.0;
    } else {
        extent.box.west = unwrap_longitude(start, -180.0) - across;
        extent.box.east = extent.box.west + span + 2.0 * across;
    }
    const double up = margin(north - south);
    extent.box.south = std::max(south - up, -90.0);
    extent.box.north = std::min(north + up, 90.0);
    extent.aspect = aspect_of(extent.box);
    return extent;
}

MapExtent fit_to_frame(const MapExtent& extent, double width, double height) {
    MapExtent fitted = extent;
    GeoBox& box = fitted.box;
    // Written so that NaN is refused as well.
    if (!(width > 0.0) || !(height > 0.0)) return fitted;
    const double lon_span = box.east - box.west, lat_span = box.north - box.south;
    const double wanted_lat = lon_span * extent.aspect * height / width;
    if (wanted_lat > lat_span) {
        const double grown = std::min(wanted_lat, 180.0);
        double south = (box.south + box.north) / 2.0 - grown / 2.0;
        // Near a pole the box slides rather than shrinks: 70 to 90 grown to 40 degrees becomes 50
        // to 90.
        south = std::clamp(south, -90.0, 90.0 - grown);
        box.south = south;
        box.north = south + grown;
    } else {
        const double grown = std::min(lat_span * width / height / extent.aspect, 360.0);
        const double middle = (box.west + box.east) / 2.0;
        box.west = middle - grown / 2.0;
        box.east = middle + grown / 2.0;
    }
    return fitted;
}
