#pragma once
// GSHHG's binned shorelines (Debian's gmt-gshhg-low): the coastlines and land of a box,
// read with libnetcdf from the system's own files. Every index the file gives is checked,
// so a damaged file is a failure with its cause, never a read out of bounds.

#include <cstdint>
#include <string>
#include <vector>

#include "coast/geo.h"
#include "coast/land_polygons.h"

inline constexpr const char GSHHG_FOLDER[] = "/usr/share/gmt-gshhg";

// Crude (about 25 km), low (5 km) and intermediate (1 km): bins of 20, 10 and 5 degrees.
enum class CoastResolution : char { Crude = 'c', Low = 'l', Intermediate = 'i' };

// The resolution that keeps the detail near a pixel for a map of `box`: intermediate up to
// 20 degrees across (the larger of the longitudes, shrunk by the cosine of the middle
// latitude, and the latitudes), low up to 120, crude beyond.
CoastResolution coast_resolution_for(const GeoBox& box);
std::string coast_file(CoastResolution resolution, const std::string& folder = GSHHG_FOLDER);

enum class CoastFault {
    None,
    Missing,     // no such file: the package is not installed
    Unreadable,  // it cannot be opened or read (permissions, not netCDF)
    Damaged,     // a variable is missing, or a size or index is out of its bounds
};
struct CoastFailure {
    CoastFault fault = CoastFault::None;
    std::string path;
    std::string what;  // the variable, and the index or size at fault
    int nc_status = 0;  // the library's status, where it gave one
};

struct Coast {
    // Each polyline within one bin, so none crosses the map.
    std::vector<std::vector<LonLat>> lines;
    // Paint in ascending level (land_polygons.h).
    std::vector<LandPolygon> land;
    CoastFailure failure;  // fault None on success; otherwise lines and land are empty
};

// The coastlines and land of every bin that meets `box`, each bin shifted by whole turns
// so it lies within the box's longitudes (a bin at 350 to 360 serves a box of -20 to 0 as
// -10 to 0); the caller clips to the box. Antarctica's coast is its ice front.
Coast read_coast(const std::string& path, const GeoBox& box);

// One line for standard error, in UTF-8: that the map is drawn without land, and why.
std::string coast_warning(const CoastFailure& failure);
