#pragma once
// Land of one GSHHG bin as closed rings. A bin's coastline segments cross it from edge to
// edge or close within it; the land between them is closed along the bin's edges.

#include <array>
#include <cstdint>
#include <vector>

#include "coast/geo.h"

// GSHHG's levels: 1 land, 2 lake, 3 island in a lake, 4 pond on such an island.
inline constexpr int COAST_MOST_LEVEL = 4;

// The sides of a bin as GSHHG numbers them, counter-clockwise from the south; INSIDE for
// a segment that closes within its bin.
enum BinSide : int { SOUTH = 0, EAST = 1, NORTH = 2, WEST = 3, INSIDE = 4 };

// A point of a bin: 0 to BIN_UNITS across the bin from its south-west corner.
inline constexpr int32_t BIN_UNITS = 65535;
struct BinPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct BinSegment {
    int level = 1;  // 1 to COAST_MOST_LEVEL
    BinSide entry = INSIDE;  // where the first point lies
    BinSide exit = INSIDE;   // where the last point lies
    std::vector<BinPoint> points;
};

struct CoastBin {
    double west = 0.0;  // degrees, of the south-west corner
    double south = 0.0;
    double size = 10.0;  // degrees
    // The level at the corners, counter-clockwise from the south-west: SW, SE, NE, NW.
    std::array<int, 4> corner_levels{};
    std::vector<BinSegment> segments;
};

// A ring closed implicitly (last point joins the first). Paint the rings in ascending
// level: odd levels are land, even ones water (a lake on land, a pond on an island).
struct LandPolygon {
    int level = 1;
    std::vector<LonLat> ring;
};

// The bin's land, lakes, islands and ponds, shifted east by `lon_shift` degrees. The
// pieces a crossing segment bounds are closed counter-clockwise along the edges, which
// keeps the dry side of GSHHG's segments; a bin no segment crosses is one square at its
// corners' level; segments closed within the bin are rings of their own level. Ocean
// (level 0) gives nothing.
std::vector<LandPolygon> bin_land(const CoastBin& bin, double lon_shift = 0.0);

// The highest level of the rings that hold `point` (0 for the sea): land where odd.
int level_at(const std::vector<LandPolygon>& land, LonLat point);
