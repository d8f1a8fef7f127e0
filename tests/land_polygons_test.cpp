/*
 * Checks how the coast segments of one bin are closed into land polygons, and that a shift in
 * longitude moves them whole. Each case builds a 10-degree bin from four corner levels and a list
 * of segments, turns it into polygons with bin_land, and asks level_at for the level at points on
 * either side of the coast. The corner levels have to agree with the segments, and they alone
 * decide a bin that has none. The number of polygons is compared too, since the right levels could
 * also come from a wrong split.
 */
#include "coast/land_polygons.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bin of 10 degrees at the origin: bin units of 6553.5 per degree.
BinPoint at(double lon, double lat) {
    // Rounds to the nearest bin unit: 5 degrees are 32767.5 units and become 32768, 10 degrees are
    // the full 65535.
    return {static_cast<int32_t>(std::lround(lon * BIN_UNITS / 10.0)), static_cast<int32_t>(std::lround(lat * BIN_UNITS / 10.0))};
}

// The first corner is the south-west one and the third the north-east, as the lake and the open
// sea cases show.
CoastBin bin_with(std::array<int, 4> corners, std::vector<BinSegment> segments) {
    CoastBin bin;
    bin.west = 0.0;
    bin.south = 0.0;
    bin.size = 10.0;
    bin.corner_levels = corners;
    bin.segments = std::move(segments);
    return bin;
}

// Level 0 means that no polygon covers the point. That is the sea, but also the lake left out at
// the south-west corner; the pond is a polygon of its own and gives 2.
struct Expected {
    LonLat at;
    int level;
};

}  // namespace

// GSHHG keeps the dry side on the left of each segment; the pieces are closed along the
// edges counter-clockwise, through the corners they pass.
TEST(LandPolygons, PiecesAreClosedAlongTheEdgesOnTheDrySide) {
    struct Case {
        const char* name;
        CoastBin bin;
        std::vector<Expected> expected;
        size_t pieces;
    } cases[] = {
        {"a strait between two coasts",
         bin_with({1, 1, 1, 1}, {{1, WEST, EAST, {at(0, 7), at(5, 6), at(10, 7)}},
                                 {1, EAST, WEST, {at(10, 3), at(5, 4), at(0, 3)}}}),
         {{{5, 9}, 1}, {{5, 1}, 1}, {{5, 5}, 0}, {{0.5, 5}, 0}},
         2},
        {"a bay from the south",
         bin_with({1, 1, 1, 1}, {{1, SOUTH, SOUTH, {at(3, 0), at(5, 4), at(7, 0)}}}),
         {{{5, 1}, 0}, {{1, 1}, 1}, {{9, 1}, 1}, {{5, 8}, 1}},
         1},
        {"a peninsula from the south",
         bin_with({0, 0, 0, 0}, {{1, SOUTH, SOUTH, {at(7, 0), at(5, 4), at(3, 0)}}}),
         {{{5, 1}, 1}, {{1, 1}, 0}, {{5, 8}, 0}},
         1},
        {"a lake over the south-west corner",
         bin_with({2, 1, 1, 1}, {{2, WEST, SOUTH, {at(0, 3), at(2, 2), at(3, 0)}}}),
         {{{0.5, 0.5}, 0}, {{5, 5}, 1}, {{9.5, 0.5}, 1}, {{0.5, 9.5}, 1}},
         1},
        {"a coast round a corner, open sea north-east",
         bin_with({1, 1, 0, 1}, {{1, EAST, NORTH, {at(10, 6), at(7, 7), at(6, 10)}}}),
         {{{9, 9}, 0}, {{1, 1}, 1}, {{9, 1}, 1}, {{1, 9}, 1}},
         1},
        {"no segments: land at every corner",
         bin_with({1, 1, 1, 1}, {}),
         {{{5, 5}, 1}},
         1},
        {"no segments: sea",
         bin_with({0, 0, 0, 0}, {}),
         {{{5, 5}, 0}},
         0},
        {"an island with a pond, in the sea",
         bin_with({0, 0, 0, 0}, {{1, INSIDE, INSIDE, {at(2, 2), at(8, 2), at(8, 8), at(2, 8), at(2, 2)}},
                                 {2, INSIDE, INSIDE, {at(4, 4), at(6, 4), at(6, 6), at(4, 6), at(4, 4)}}}),
         {{{3, 3}, 1}, {{5, 5}, 2}, {{1, 1}, 0}},
         2},
    };
    for (const Case& c : cases) {
        const std::vector<LandPolygon> land = bin_land(c.bin);
        EXPECT_EQ(land.size(), c.pieces) << c.name;
        for (const Expected& e : c.expected)
            EXPECT_EQ(level_at(land, e.at), e.level) << c.name << " at " << e.at.lon << ", " << e.at.lat;
    }
}

TEST(LandPolygons, ShiftMovesEveryPointByWholeTurns) {
    const CoastBin bin = bin_with({1, 1, 0, 1}, {{1, EAST, NORTH, {at(10, 6), at(7, 7), at(6, 10)}}});
    const std::vector<LandPolygon> here = bin_land(bin), west = bin_land(bin, -360.0);
    ASSERT_EQ(here.size(), west.size());
    for (size_t i = 0; i < here.size(); ++i) {
        ASSERT_EQ(here[i].ring.size(), west[i].ring.size());
        for (size_t k = 0; k < here[i].ring.size(); ++k) {
            EXPECT_DOUBLE_EQ(west[i].ring[k].lon, here[i].ring[k].lon - 360.0);
            EXPECT_DOUBLE_EQ(west[i].ring[k].lat, here[i].ring[k].lat);
        }
    }
    // -359 is longitude 1 less a full turn, on the land near the south-west corner.
    EXPECT_EQ(level_at(west, {-359.0, 1.0}), 1);
}
