/*
 * Checks how float_track turns parallel arrays of longitude, latitude and time into the lines of a
 * map. Each test passes a handful of profiles and the map's west edge, then reads back the pieces,
 * whose points carry the index of their profile. Profiles without a usable position drop out,
 * those without a time are set apart as loose, and the rest are joined by time.
 */
#include "coast/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the order of the pieces and of the points within them, so one comparison checks both
// grouping and sequence.
std::vector<std::vector<uint32_t>> profiles_of(const Track& track) {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& piece : track.pieces) {
        out.emplace_back();
        for (const TrackPoint& p : piece) out.back().push_back(p.profile);
    }
    return out;
}

}  // namespace

// Profile 2 has a time but a fill position, so it vanishes; profile 3 has a position but no time,
// so it is loose. Times 10, 20, 30 then give 1, 4, 0.
TEST(Track, JoinsPositionsInTimeOrderAndMarksTheEnds) {
    const std::vector<float> lon = {10, 11, 99999, 12, 13};
    const std::vector<float> lat = {0, 1, 99999, 2, 3};
    const std::vector<double> juld = {30, 10, 20, NaN, 20};
    const Track track = float_track(lon.data(), lat.data(), juld.data(), 5, -180);
    EXPECT_EQ(profiles_of(track), (std::vector<std::vector<uint32_t>>{{1, 4, 0}}));
    ASSERT_EQ(track.loose.size(), 1u);
    EXPECT_EQ(track.loose[0].profile, 3u);
    EXPECT_EQ(track.first->profile, 1u);
    EXPECT_EQ(track.last->profile, 0u);

    // With no time array nothing can lack a time: profile 3 joins the line.
    const Track in_file_order = float_track(lon.data(), lat.data(), nullptr, 5, -180);
    EXPECT_EQ(profiles_of(in_file_order), (std::vector<std::vector<uint32_t>>{{0, 1, 3, 4}}));
    EXPECT_TRUE(in_file_order.loose.empty());
}

TEST(Track, CrossingTheDateLineStaysWithinTheMap) {
    const std::vector<float> lon = {178, -179, -177};
    const std::vector<float> lat = {-10, -11, -12};
    const std::vector<double> juld = {1, 2, 3};
    // A map around 180 holds the crossing in one piece.
    const Track around = float_track(lon.data(), lat.data(), juld.data(), 3, 170);
    // Fatal, because the lines below index into the pieces.
    ASSERT_EQ(around.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(around.pieces[0][1].at.lon, 181.0);
    // The world from -180 cuts it at its edges, where the step meets them.
    const Track world = float_track(lon.data(), lat.data(), juld.data(), 3, -180);
    ASSERT_EQ(world.pieces.size(), 2u);
    ASSERT_EQ(world.pieces[0].size(), 2u);
    EXPECT_DOUBLE_EQ(world.pieces[0][1].at.lon, 180.0);
    // From 178 to 181 is 3 degrees and the edge lies 2 along, so latitude has gone 2/3 of the way
    // from -10 to -11.
    EXPECT_DOUBLE_EQ(world.pieces[0][1].at.lat, -10.0 - 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(world.pieces[1][0].at.lon, -180.0);
    EXPECT_DOUBLE_EQ(world.pieces[1][0].at.lat, -10.0 - 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(world.pieces[1][1].at.lon, -179.0);
    // An uncut step from 178 to -179 would span 357 degrees, a line across the whole map.
    for (const auto& piece : world.pieces)
        for (size_t i = 1; i < piece.size(); ++i) EXPECT_LT(std::abs(piece[i].at.lon - piece[i - 1].at.lon), 180.0);
}

TEST(Track, NoPositionGivesNoTrack) {
    // The second profile has a valid latitude, yet a NaN longitude alone rules it out.
    const std::vector<float> lon = {99999, std::numeric_limits<float>::quiet_NaN()}, lat = {99999, 10};
    const std::vector<double> juld = {1, 2};
    const Track track = float_track(lon.data(), lat.data(), juld.data(), 2, -180);
    EXPECT_TRUE(track.pieces.empty());
    EXPECT_FALSE(track.first.has_value());
}

TEST(Track, EachFloatIsJoinedOnItsOwn) {
    // Two floats whose profiles alternate in time.
    const std::vector<float> lon = {0, 50, 1, 51, 2};
    const std::vector<float> lat = {0, 0, 1, 1, 2};
    const std::vector<double> juld = {1, 2, 3, 4, 5};
    const std::vector<int32_t> platform = {100, 200, 100, 200, 100};
    const Track track = float_track(lon.data(), lat.data(), juld.data(), 5, -180, platform.data());
    EXPECT_EQ(profiles_of(track), (std::vector<std::vector<uint32_t>>{{0, 2, 4}, {1, 3}}));
    // The ends are taken over both floats together: times 1 and 5.
    EXPECT_EQ(track.first->profile, 0u);
    EXPECT_EQ(track.last->profile, 4u);
}
