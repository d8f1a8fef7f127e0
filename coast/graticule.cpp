/*
 * Chooses the map's gridlines and their labels. Each axis gets its own step from the box's span,
 * then a line at every multiple of that step inside the box, labelled by hemisphere.
 */
#include "coast/graticule.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double STEPS[] = {0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 20, 30, 45, 60, 90};

// Whole degrees without a point, others with the fewest of two decimals that show them.
std::string degrees_text(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", degrees);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + "°";
}

std::vector<Gridline> lines_within(double from, double to, double step, std::string (*label)(double)) {
    std::vector<Gridline> lines;
    const double slack = step * 1e-9;
    // Counting multiples keeps rounding errors from adding up, and the slack keeps a line lying on
    // the box's edge. From 170 to 190 by 5, k runs from 34 to 38.
    for (double k = std::ceil((from - slack) / step); k * step <= to + slack; ++k) {
        double at = k * step;
        if (std::fabs(at) < slack) at = 0.0;
        lines.push_back({at, label(at)});
    }
    return lines;
}

}  // namespace

double gridline_step(double span, int most_lines) {
    // The steps ascend, so the first that fits is the finest: a span of 360 with most_lines 8
    // passes over 30 (12) and takes 45 (8).
    for (double step : STEPS)
        if (span / step <= most_lines) return step;
    return STEPS[std::size(STEPS) - 1];
}

std::string latitude_label(double degrees) {
    const double rounded = std::round(degrees * 100.0) / 100.0;
    // Also catches a tiny negative such as -0.004, which would otherwise read as south.
    if (rounded == 0.0) return "0°";
    return degrees_text(std::fabs(rounded)) + (rounded > 0.0 ? "N" : "S");
}

std::string longitude_label(double degrees) {
    // Brings longitudes past the date line back: 190 becomes -170, labelled 170°W.
    double east = std::remainder(std::round(degrees * 100.0) / 100.0, 360.0);  // [-180, 180]
    if (east == -180.0) east = 180.0;
    if (east == 0.0 || east == 180.0) return degrees_text(std::fabs(east));
    return degrees_text(std::fabs(east)) + (east > 0.0 ? "E" : "W");
}

Graticule graticule(const GeoBox& box, int most_lines) {
    Graticule g;
    g.lon_step = gridline_step(box.east - box.west, most_lines);
    g.lat_step = gridline_step(box.north - box.south, most_lines);
    g.longitudes = lines_within(box.west, box.east, g.lon_step, longitude_label);
    g.latitudes = lines_within(box.south, box.north, g.lat_step, latitude_label);
    return g;
}
