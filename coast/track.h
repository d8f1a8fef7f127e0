#pragma once
// A float's track on the map: its positions joined in time order.

#include <cstdint>
#include <optional>
#include <vector>

#include "coast/geo.h"

struct TrackPoint {
    uint32_t profile;  // 0-based
    LonLat at;         // its longitude taken round into the map's turn
    bool operator==(const TrackPoint&) const = default;
};

struct Track {
    // The profiles with a position and a time, float by float (in the order the file first
    // names each), each float's in ascending time (file order among equal times), cut
    // where a step would cross the whole map: a step of more than half a turn goes the
    // short way round, off one side and in at the other.
    std::vector<std::vector<TrackPoint>> pieces;
    // Those with a position but no time: drawn, not joined.
    std::vector<TrackPoint> loose;
    std::optional<TrackPoint> first, last;  // of the joined ones, earliest and latest of all
};

// The track of `count` profiles. `juld` (days, NaN or any non-finite value for none) may be
// null: the positions are then joined in file order. `platform` (each profile's float)
// may be null for one float. Each longitude is taken into [west, west + 360).
Track float_track(const float* lon, const float* lat, const double* juld, uint32_t count, double west,
                  const int32_t* platform = nullptr);
