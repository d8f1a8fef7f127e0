/*
 * Checks which steps graticule picks for a box, which lines it places there and how they are
 * labelled, then checks the two label functions by themselves. The expected labels are in the
 * order of the lines, so they test position, count and order together.
 */
#include "coast/graticule.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of the lines, so that a whole axis is compared in one EXPECT_EQ.
std::vector<std::string> labels(const std::vector<Gridline>& lines) {
    std::vector<std::string> out;
    for (const Gridline& g : lines) out.push_back(g.label);
    return out;
}

}  // namespace

TEST(Graticule, LinesAtARoundedStepLabelledBySide) {
    struct Case {
        const char* name;
        GeoBox box;
        double lon_step, lat_step;
        std::vector<std::string> longitudes, latitudes;
    } cases[] = {
        {"the world", {-180, 180, -90, 90}, 60, 30,
         {"180°", "120°W", "60°W", "0°", "60°E", "120°E", "180°"},
         {"90°S", "60°S", "30°S", "0°", "30°N", "60°N", "90°N"}},
        {"across the date line", {168, 192, -25, -5}, 5, 5,
         {"170°E", "175°E", "180°", "175°W", "170°W"}, {"25°S", "20°S", "15°S", "10°S", "5°S"}},
        {"a small box", {-1.3, 0.4, 44.1, 45.2}, 0.5, 0.2,
         {"1°W", "0.5°W", "0°"}, {"44.2°N", "44.4°N", "44.6°N", "44.8°N", "45°N", "45.2°N"}},
        {"quarters", {10.1, 11.4, 0, 1}, 0.25, 0.2,
         {"10.25°E", "10.5°E", "10.75°E", "11°E", "11.25°E"}, {"0°", "0.2°N", "0.4°N", "0.6°N", "0.8°N", "1°N"}},
    };
    for (const Case& c : cases) {
        const Graticule g = graticule(c.box);
        EXPECT_DOUBLE_EQ(g.lon_step, c.lon_step) << c.name;
        EXPECT_DOUBLE_EQ(g.lat_step, c.lat_step) << c.name;
        EXPECT_EQ(labels(g.longitudes), c.longitudes) << c.name;
        EXPECT_EQ(labels(g.latitudes), c.latitudes) << c.name;
        // Lines stay in the box's own longitudes: between 168 and 192 the one labelled 175°W lies
        // at 185, not at -175. The slack allows for rounding on the edges.
        for (const Gridline& line : g.longitudes) {
            EXPECT_GE(line.degrees, c.box.west - 1e-9) << c.name;
            EXPECT_LE(line.degrees, c.box.east + 1e-9) << c.name;
        }
    }
}

TEST(Graticule, LongitudeLabelsTakeTheLongitudeRoundToOneTurn) {
    // A turn is added or taken off first: 190 - 360 = -170 gives 170°W, and 540 - 360 = 180 has no
    // side. Negative zero must not gain a sign or a side.
    struct Case {
        double degrees;
        const char* label;
    } cases[] = {{190, "170°W"}, {-190, "170°E"}, {360, "0°"}, {-180, "180°"}, {540, "180°"}, {-0.0, "0°"}, {359.5, "0.5°W"}};
    for (const Case& c : cases) EXPECT_EQ(longitude_label(c.degrees), c.label) << c.degrees;
    EXPECT_EQ(latitude_label(-0.0), "0°");
    EXPECT_EQ(latitude_label(-12.5), "12.5°S");
}
