#pragma once
// The one loaded file as plain data: its sizes, per-profile header table and level arrays.

#include <cstdint>
#include <memory>
#include <string>

// Profile p (1-based) at index p - 1.
struct ProfileTable {
    std::unique_ptr<int32_t[]> year;
    std::unique_ptr<int32_t[]> month;
    std::unique_ptr<int32_t[]> day;
    std::unique_ptr<int32_t[]> platform;
    std::unique_ptr<float[]> latitude;
    std::unique_ptr<float[]> longitude;
};

// Profile p, level l (1-based) at (p - 1) * n_levels + (l - 1).
struct LevelArrays {
    std::unique_ptr<float[]> pres;
    std::unique_ptr<float[]> temp;
    std::unique_ptr<float[]> psal;
};

struct AxisRanges {
    float temp_min = 0.0f;
    float temp_max = 30.0f;
    float psal_min = 32.0f;
    float psal_max = 38.0f;
};

struct ProfileDataset {
    std::string path;  // native path, kept whole; the level reader reopens it
    uint32_t n_prof = 0;
    uint32_t n_levels = 0;
    ProfileTable profiles;
    LevelArrays levels;
    AxisRanges axes;
};
