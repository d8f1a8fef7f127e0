#pragma once
// What a figure is laid out from: the values of a file's profiles and the per-profile
// fields of the title, as plain arrays (profile p, 0-based, level l at p * n_levels + l).

#include <cstdint>
#include <string>
#include <vector>

// One variable drawn: values with fills as MISSING_VALUE (or NaN).
struct FigureVariable {
    std::string name;   // "TEMP"
    std::string label;  // UTF-8, the axis's name with its units: "水温 (°C)"
    const double* values = nullptr;
    const float* floats = nullptr;  // a section's, where values is null: the level arrays as read
};

struct FigureData {
    uint32_t n_prof = 0, n_levels = 0;
    const double* pressure = nullptr;
    const float* pressure_floats = nullptr;  // a section's, where pressure is null
    // profile: the variables shown; ts: practical salinity, then potential temperature.
    std::vector<FigureVariable> variables;
    // The title's fields; null where not read.
    const int32_t* platform = nullptr;
    const int32_t* cycle = nullptr;      // MISSING_CYCLE for a fill
    const double* juld = nullptr;        // days since 1950-01-01, NaN for a fill
    const float* latitude = nullptr;     // MISSING_VALUE for a fill
    const float* longitude = nullptr;
    const char* direction = nullptr;     // 'A', 'D'
    std::vector<std::string> data_mode;  // per profile: "D", or per variable "DDA"; "" none
};

// Whether a value is data: finite, and neither Argo's fill (99999) nor the library's.
bool is_data(double value);
