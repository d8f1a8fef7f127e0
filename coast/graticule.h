#pragma once
// The map's labelled gridlines: latitudes and longitudes at a rounded step.

#include <string>
#include <vector>

#include "coast/geo.h"

struct Gridline {
    double degrees = 0.0;  // as in the box: a longitude may lie beyond 180
    std::string label;     // UTF-8: "30°N", "0°", "150°W", "180°"
    bool operator==(const Gridline&) const = default;
};

struct Graticule {
    double lon_step = 0.0, lat_step = 0.0;
    std::vector<Gridline> longitudes, latitudes;  // west to east, south to north
};

// The step for `span` degrees: the smallest of 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 20,
// 30, 45, 60 and 90 that takes at most `most_lines` steps across it.
double gridline_step(double span, int most_lines = 6);

// Every multiple of each step within the box, ends included.
Graticule graticule(const GeoBox& box, int most_lines = 6);

// "30°N", "12.5°S", "0°"; "150°E", "150°W", and "0°" and "180°" with no side, a longitude
// taken round to (-180, 180] first.
std::string latitude_label(double degrees);
std::string longitude_label(double degrees);
