#include "coast/land_polygons.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int64_t PERIMETER = 4 * int64_t{BIN_UNITS};

// Where a point of `side` lies on the bin's edge, counter-clockwise from the south-west
// corner: 0 there, BIN_UNITS at the south-east corner, and so on round to PERIMETER.
int64_t perimeter_position(BinSide side, BinPoint p) {
    switch (side) {
    case SOUTH: return p.x;
    case EAST: return int64_t{BIN_UNITS} + p.y;
    case NORTH: return 2 * int64_t{BIN_UNITS} + (BIN_UNITS - p.x);
    case WEST: return (3 * int64_t{BIN_UNITS} + (BIN_UNITS - p.y)) % PERIMETER;
    case INSIDE: break;
    }
    return 0;
}

// Counter-clockwise distance along the edge from `from` to `to`, in [0, PERIMETER).
int64_t ahead(int64_t from, int64_t to) { return ((to - from) % PERIMETER + PERIMETER) % PERIMETER; }

struct Placer {
    const CoastBin& bin;
    double lon_shift;
    LonLat at(BinPoint p) const {
        return {bin.west + lon_shift + p.x * bin.size / BIN_UNITS, bin.south + p.y * bin.size / BIN_UNITS};
    }
    // Corner k counter-clockwise from the south-west one.
    LonLat corner(int k) const {
        const double w = bin.west + lon_shift, s = bin.south;
        switch (k) {
        case 0: return {w, s};
        case 1: return {w + bin.size, s};
        case 2: return {w + bin.size, s + bin.size};
        default: return {w, s + bin.size};
        }
    }
    void append(std::vector<LonLat>& ring, const BinSegment& segment) const {
        for (const BinPoint& p : segment.points) ring.push_back(at(p));
    }
};

int corner_level(const CoastBin& bin, int k) { return std::clamp(bin.corner_levels[k], 0, COAST_MOST_LEVEL); }

}  // namespace

std::vector<LandPolygon> bin_land(const CoastBin& bin, double lon_shift) {
    const Placer place{bin, lon_shift};
    std::vector<LandPolygon> land;
    std::vector<size_t> crossing;
    for (size_t i = 0; i < bin.segments.size(); ++i) {
        const BinSegment& s = bin.segments[i];
        if (s.points.empty()) continue;
        if (s.entry == INSIDE || s.exit == INSIDE) {
            LandPolygon closed{s.level, {}};
            place.append(closed.ring, s);
            land.push_back(std::move(closed));
        } else {
            crossing.push_back(i);
        }
    }
    if (crossing.empty()) {
        const int level = corner_level(bin, 0);
        if (level > 0) land.insert(land.begin(), LandPolygon{level, {place.corner(0), place.corner(1), place.corner(2), place.corner(3)}});
        return land;
    }

    auto entry_at = [&](size_t i) {
        const BinSegment& s = bin.segments[i];
        return perimeter_position(s.entry, s.points.front());
    };
    auto exit_at = [&](size_t i) {
        const BinSegment& s = bin.segments[i];
        return perimeter_position(s.exit, s.points.back());
    };
    std::vector<bool> used(bin.segments.size(), false);
    for (size_t first : crossing) {
        if (used[first]) continue;
        used[first] = true;
        LandPolygon piece;
        int lowest = bin.segments[first].level;
        place.append(piece.ring, bin.segments[first]);
        int64_t here = exit_at(first);
        // Each turn takes one unused segment or closes, so this ends within their count.
        for (;;) {
            size_t next = first;
            int64_t gap = ahead(here, entry_at(first));
            for (size_t i : crossing) {
                if (used[i]) continue;
                const int64_t d = ahead(here, entry_at(i));
                if (d < gap) {
                    gap = d;
                    next = i;
                }
            }
            // The corners passed on the way, each strictly between here and the next entry.
            for (int64_t passed = (here / BIN_UNITS + 1) * BIN_UNITS; passed - here < gap; passed += BIN_UNITS) {
                const int k = static_cast<int>((passed / BIN_UNITS) % 4);
                piece.ring.push_back(place.corner(k));
                lowest = std::min(lowest, corner_level(bin, k));
            }
            if (next == first) break;
            used[next] = true;
            lowest = std::min(lowest, bin.segments[next].level);
            place.append(piece.ring, bin.segments[next]);
            here = exit_at(next);
        }
        // Closed counter-clockwise, a piece is dry: land, or an island in a lake, even
        // where a lake's shore bounds it. One reaching an ocean corner is the sea.
        if (lowest < 1) continue;
        piece.level = lowest % 2 == 1 ? lowest : lowest - 1;
        land.push_back(std::move(piece));
    }
    return land;
}

namespace {

bool ring_holds(const std::vector<LonLat>& ring, LonLat p) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const LonLat a = ring[i], b = ring[j];
        if ((a.lat > p.lat) != (b.lat > p.lat) &&
            p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon)
            inside = !inside;
    }
    return inside;
}

}  // namespace

int level_at(const std::vector<LandPolygon>& land, LonLat point) {
    int level = 0;
    for (const LandPolygon& polygon : land)
        if (polygon.level > level && !polygon.ring.empty() && ring_holds(polygon.ring, point)) level = polygon.level;
    return level;
}
