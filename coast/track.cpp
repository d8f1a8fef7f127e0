/*
 * Joins profile positions into polylines for the map. float_track sets aside positions without a
 * time, sorts the rest and groups them by float; join then appends each group to the track,
 * starting a new piece wherever a step leaves the map at one side.
 */
#include "coast/track.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "coast/map_extent.h"

namespace {

// One float's steps, cut at the map's edges where a step crosses the date line.
void join(const std::vector<TrackPoint>& timed, double west, Track& track) {
    // Adds a piece even for an empty list, so callers pass at least one point.
    track.pieces.emplace_back();
    for (size_t i = 0; i < timed.size(); ++i) {
        if (i > 0 && std::fabs(timed[i].at.lon - timed[i - 1].at.lon) > 180.0) {
            // Off one side at the crossing, in at the other: the map's edge is west + 360 = west.
            const TrackPoint& a = timed[i - 1];
            // With west -180, a step from 170 to -170 has b_lon 190 and edge 180, so t = 10 / 20
            // and the cut lies at half the latitude change. Longitudes within one turn keep the
            // divisor from being zero.
            const TrackPoint& b = timed[i];
            const double b_lon = b.at.lon + (b.at.lon < a.at.lon ? 360.0 : -360.0);
            const double edge = b_lon > a.at.lon ? west + 360.0 : west;
            const double t = (edge - a.at.lon) / (b_lon - a.at.lon);
            const double lat_at_edge = a.at.lat + t * (b.at.lat - a.at.lat);
            track.pieces.back().push_back({a.profile, {edge, lat_at_edge}});
            track.pieces.emplace_back();
            track.pieces.back().push_back({b.profile, {edge == west ? west + 360.0 : west, lat_at_edge}});
        }
        track.pieces.back().push_back(timed[i]);
    }
}

}  // namespace

Track float_track(const float* lon, const float* lat, const double* juld, uint32_t count, double west,
                  const int32_t* platform) {
    Track track;
    std::vector<TrackPoint> timed;
    for (uint32_t p = 0; p < count; ++p) {
        if (!is_position(lon[p], lat[p])) continue;
        const TrackPoint point{p, {unwrap_longitude(lon[p], west), lat[p]}};
        if (juld == nullptr || std::isfinite(juld[p]))
            timed.push_back(point);
        else
            track.loose.push_back(point);
    }
    // Non-finite times are already in `loose`; a NaN here would break the ordering the sort relies
    // on.
    if (juld != nullptr)
        std::stable_sort(timed.begin(), timed.end(),
                         [&](const TrackPoint& a, const TrackPoint& b) { return juld[a.profile] < juld[b.profile]; });
    if (timed.empty()) return track;
    track.first = timed.front();
    track.last = timed.back();
    if (platform == nullptr) {
        join(timed, west, track);
        return track;
    }
    // Each float's own, in the order the file first names them.
    std::unordered_map<int32_t, size_t> index;
    std::vector<std::vector<TrackPoint>> floats;
    // Runs over all profiles, placed or not, so the order is the file's and the lookup below
    // always finds its float.
    for (uint32_t p = 0; p < count; ++p)
        if (index.try_emplace(platform[p], floats.size()).second) floats.emplace_back();
    for (const TrackPoint& p : timed) floats[index[platform[p.profile]]].push_back(p);
    for (const std::vector<TrackPoint>& own : floats)
        if (!own.empty()) join(own, west, track);
    return track;
}
