/*
 * Runs map_extent, fit_to_frame and unwrap_longitude on small tables of positions and boxes and
 * compares the results with worked numbers. map_extent turns longitudes and latitudes into a box
 * with a margin and an aspect, or into nothing when no position is usable; fit_to_frame then grows
 * such a box to a frame's shape. A box may reach past 180 degrees, so unwrap_longitude brings a
 * position round to the box's west before the two are compared.
 */
#include "coast/map_extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Positions {
    std::vector<float> lon, lat;
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(MapExtent, FitsThePositionsWithAMarginAcrossTheDateLineAndNearThePoles) {
    struct Case {
        const char* name;
        Positions positions;
        // In the order west, east, south, north. The margin is a tenth of the span on each side
        // but at least 1 degree: longitudes -20 to 20 grow by 4, latitudes 85 to 89.5 by 1, with
        // the north held at 90. Six longitudes 60 apart span 300, and 30 more on each side closes
        // the circle, so the whole world is expected.
        GeoBox box;
    } cases[] = {
        {"a float in the North Atlantic", {{-40.0f, -30.0f, -35.0f}, {40.0f, 50.0f, 45.0f}}, {-41.0, -29.0, 39.0, 51.0}},
        {"179E and 179W", {{179.0f, -179.0f}, {-10.0f, -12.0f}}, {178.0, 182.0, -13.0, -9.0}},
        {"the same, stored from 0 to 360", {{179.0f, 181.0f}, {-10.0f, -12.0f}}, {178.0, 182.0, -13.0, -9.0}},
        {"crossing 0", {{-5.0f, 5.0f}, {0.0f, 1.0f}}, {-6.0, 6.0, -1.0, 2.0}},
        {"at the north pole", {{-20.0f, 20.0f}, {85.0f, 89.5f}}, {-24.0, 24.0, 84.0, 90.0}},
        {"at the south pole", {{0.0f}, {-90.0f}}, {-1.0, 1.0, -90.0, -89.0}},
        {"nearly round the world", {{-170.0f, -110.0f, -50.0f, 10.0f, 70.0f, 130.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
         {-180.0, 180.0, -1.0, 1.0}},
        {"less than round it", {{-170.0f, -50.0f, 70.0f, 175.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}, {46.0, 334.0, -1.0, 1.0}},
        {"fills and NaN left out", {{10.0f, 99999.0f, NaN, 12.0f}, {20.0f, 99999.0f, 30.0f, 22.0f}}, {9.0, 13.0, 19.0, 23.0}},
    };
    for (const Case& c : cases) {
        const auto extent = map_extent(c.positions.lon.data(), c.positions.lat.data(), c.positions.lon.size());
        ASSERT_TRUE(extent.has_value()) << c.name;
        EXPECT_NEAR(extent->box.west, c.box.west, 1e-4) << c.name;
        EXPECT_NEAR(extent->box.east, c.box.east, 1e-4) << c.name;
        EXPECT_NEAR(extent->box.south, c.box.south, 1e-4) << c.name;
        EXPECT_NEAR(extent->box.north, c.box.north, 1e-4) << c.name;
        EXPECT_GE(extent->aspect, MOST_POLAR_ASPECT) << c.name;
        EXPECT_LE(extent->aspect, 1.0) << c.name;
        // Every position lies in the box once taken round to it.
        for (size_t i = 0; i < c.positions.lon.size(); ++i) {
            if (!is_position(c.positions.lon[i], c.positions.lat[i])) continue;
            // Only the east is tested, since unwrapping from the west gives a longitude no smaller
            // than the west.
            const double lon = unwrap_longitude(c.positions.lon[i], extent->box.west);
            EXPECT_LE(lon, extent->box.east) << c.name << " " << i;
        }
    }
}

TEST(MapExtent, AspectIsTheMiddleLatitudesCosineFlooredNearThePoles) {
    std::vector<float> lon = {0.0f, 10.0f}, lat = {59.0f, 61.0f};
    EXPECT_NEAR(map_extent(lon.data(), lat.data(), 2)->aspect, std::cos(60.0 * M_PI / 180.0), 1e-6);
    lat = {86.0f, 88.0f};
    // The middle latitude is 87, whose cosine is about 0.052, so the floor comes back instead.
    EXPECT_DOUBLE_EQ(map_extent(lon.data(), lat.data(), 2)->aspect, MOST_POLAR_ASPECT);
}

TEST(MapExtent, NoPositionGivesNoExtent) {
    // A fill, a NaN longitude and a longitude of 400 are each refused, though two of them have a
    // usable latitude.
    std::vector<float> lon = {99999.0f, NaN, 400.0f}, lat = {99999.0f, 10.0f, 10.0f};
    EXPECT_FALSE(map_extent(lon.data(), lat.data(), lon.size()).has_value());
    EXPECT_FALSE(map_extent(nullptr, nullptr, 0).has_value());
}

TEST(MapExtent, FittingToAFrameGrowsOneWayAndStaysWithinTheWorld) {
    struct Case {
        const char* name;
        MapExtent extent;
        double width, height;
        // In the wide frame, 10 degrees at aspect 0.5 count as 5 across against 10 up; a 2 to 1
        // frame needs 20 across, so the longitudes become 40 degrees about their middle, -15 to
        // 25. At the pole, 20 degrees about 85 would reach 95, so the box slides down to 70 to 90
        // and keeps its height.
        GeoBox box;
    } cases[] = {
        {"wide frame widens the longitudes", {{0.0, 10.0, 0.0, 10.0}, 0.5}, 400, 200, {-15.0, 25.0, 0.0, 10.0}},
        {"tall frame adds latitudes", {{0.0, 40.0, 0.0, 10.0}, 0.5}, 200, 200, {0.0, 40.0, -5.0, 15.0}},
        {"latitudes held below the pole", {{0.0, 100.0, 80.0, 90.0}, 0.2}, 100, 100, {0.0, 100.0, 70.0, 90.0}},
        {"never more than the world", {{-180.0, 180.0, -10.0, 10.0}, 1.0}, 100, 1000, {-180.0, 180.0, -90.0, 90.0}},
        {"nor more than a turn", {{0.0, 10.0, -80.0, 80.0}, 1.0}, 1000, 100, {-175.0, 185.0, -80.0, 80.0}},
    };
    for (const Case& c : cases) {
        const MapExtent fitted = fit_to_frame(c.extent, c.width, c.height);
        EXPECT_NEAR(fitted.box.west, c.box.west, 1e-9) << c.name;
        EXPECT_NEAR(fitted.box.east, c.box.east, 1e-9) << c.name;
        EXPECT_NEAR(fitted.box.south, c.box.south, 1e-9) << c.name;
        EXPECT_NEAR(fitted.box.north, c.box.north, 1e-9) << c.name;
        EXPECT_EQ(fitted.aspect, c.extent.aspect) << c.name;
    }
}

TEST(MapExtent, UnwrapTakesALongitudeIntoATurnFromTheWest) {
    EXPECT_DOUBLE_EQ(unwrap_longitude(-179.0, 170.0), 181.0);
    EXPECT_DOUBLE_EQ(unwrap_longitude(360.0, -180.0), 0.0);
    EXPECT_DOUBLE_EQ(unwrap_longitude(170.0, 170.0), 170.0);
    EXPECT_DOUBLE_EQ(unwrap_longitude(-190.0, -180.0), 170.0);
}
