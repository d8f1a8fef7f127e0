#pragma once
// The one loaded file: its sizes, per-profile header table and level arrays.

#include <cstdint>
#include <memory>
#include <string>

#include "argo/read_failure.h"

inline constexpr uint32_t MAX_PROFILES = 9999;
inline constexpr uint32_t MAX_LEVELS = 1999;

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

enum class LoadResult { Loaded, OpenFailed, Unreadable, TooManyProfiles, TooManyLevels };

// netCDF readers: 0 on success, 1 on failure; `failure`, when given, gets the reason.
int probe_file(const std::string& path, ReadFailure* failure = nullptr);
int describe_file(const std::string& path, std::string& summary, ReadFailure* failure = nullptr);
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure = nullptr);

// Fills `dataset` (path, sizes, table, axes; level arrays taken but unread) and the
// CP932 summary text of the confirmation box.
LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary,
                        ReadFailure* failure = nullptr);
void release_dataset(ProfileDataset& dataset);
