/*
 * Lays out a map of four profiles round Australia and checks it twice, first as figure coordinates
 * and text, then as drawn pixels. map_figure_extent gives the box, layout_map places the track,
 * marks and coast in it, and draw_figure_pixels turns the figure into an image. The helper that
 * works out where a position falls repeats the projection on its own, so the tests compare the
 * layout with a second calculation. The extent has to be checked for a value before it is passed
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "coast/gshhg.h"
#include "figure/axes_layout.h"
#include "figure/figure_drawing.h"
#include "figure/figure_layout.h"

// Under the leak checker: fontconfig and Pango keep their caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
// Keeps the list of matched suppressions out of the test's output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// Round Australia, stored out of time order: the earliest is the third.
struct RoundAustralia {
    std::vector<float> lon = {155, 125, 155, 140};
    std::vector<float> lat = {-40, -40, -15, -45};
    std::vector<double> juld = {20010, 20020, 20000, 20030};
    // Braces here would make a list of the two numbers 4 and 5906438, not four equal entries.
    std::vector<int32_t> platform = std::vector<int32_t>(4, 5906438);
    FigureData data;
    RoundAustralia() {
        data.n_prof = 4;
        data.longitude = lon.data();
        data.latitude = lat.data();
        data.juld = juld.data();
        data.platform = platform.data();
    }
};

// Cuts the coordinates down to the pixel that holds the point and reads three bytes from rows
// stored top to bottom. There is no bounds check, so the point has to lie inside the image.
Rgb pixel_at(const RgbImage& image, FigurePoint p) {
    const size_t at = (static_cast<size_t>(p.y) * image.width + static_cast<size_t>(p.x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

bool same(Rgb a, Colour b) { return a.red == rgb_of(b).red && a.green == rgb_of(b).green && a.blue == rgb_of(b).blue; }

constexpr Colour SEA = colour_of(226, 238, 247), LAND = colour_of(232, 226, 208);
constexpr Colour FIRST = colour_of(44, 160, 44), LAST = colour_of(214, 39, 40), SELECTED = colour_of(255, 127, 14);

FigureOptions map_options() {
    FigureOptions options;
    options.kind = FigureKind::Map;
    return options;
}

// Where a position falls in the map's area.
FigurePoint place(const Figure& figure, const MapExtent& extent, double lon, double lat) {
    const GeoBox& b = extent.box;
    const FigureArea& a = figure.area;
    return {a.left + (lon - b.west) / (b.east - b.west) * (a.right - a.left),
            a.bottom - (lat - b.south) / (b.north - b.south) * (a.bottom - a.top)};
}

}  // namespace

TEST(MapLayout, TheMapTakesTheExtentsShapeAndJoinsThePositionsInTimeOrder) {
    const RoundAustralia r;
    const auto extent = map_figure_extent(r.data, map_options());
    ASSERT_TRUE(extent.has_value());
    const Figure figure = layout_map(r.data, 3, map_options(), *extent, Coast{});
    const double wide = figure.area.right - figure.area.left, tall = figure.area.bottom - figure.area.top;
    EXPECT_NEAR(wide / tall, (extent->box.east - extent->box.west) * extent->aspect / (extent->box.north - extent->box.south),
                1e-9);
    EXPECT_LE(figure.area.right, figure.width);
    EXPECT_TRUE(figure.fills.empty());  // no coast
    // The track: profiles 3, 1, 2, 4 in turn.
    const std::vector<FigurePoint> expected = {place(figure, *extent, 155, -15), place(figure, *extent, 155, -40),
                                               place(figure, *extent, 125, -40), place(figure, *extent, 140, -45)};
    // The track is recognised by its four points alone. Without this flag the test would pass if
    // no such path were drawn.
    bool joined = false;
    for (const FigurePath& path : figure.data) {
        if (path.points.size() != 4) continue;
        joined = true;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(path.points[i].x, expected[i].x, 1e-9) << i;
            EXPECT_NEAR(path.points[i].y, expected[i].y, 1e-9) << i;
        }
    }
    EXPECT_TRUE(joined);
    EXPECT_NE(figure.title.find("WMO 5906438"), std::string::npos);
    // The smallest JULD, 20000 days after 1950-01-01, is this date.
    EXPECT_NE(figure.title.find("2004-10-04"), std::string::npos);  // the first in time
    bool labelled = false;
    // Either label is enough, so the test does not fix which tick lines are chosen on both axes.
    for (const FigureText& text : figure.texts) labelled = labelled || text.text == "140°E" || text.text == "30°S";
    EXPECT_TRUE(labelled);
}

TEST(MapLayout, NoPositionGivesNoMap) {
    RoundAustralia r;
    // Assigning the same count keeps the vector's storage, so the pointer in data stays valid.
    r.lon.assign(4, 99999.0f);
    r.lat.assign(4, 99999.0f);
    EXPECT_FALSE(map_figure_extent(r.data, map_options()).has_value());
}

// The map kind's pixels: land over the sea where GSHHG has it, the marks in their colours.
TEST(MapLayout, ThePixelsShowLandSeaAndTheMarks) {
    const RoundAustralia r;
    const auto extent = map_figure_extent(r.data, map_options());
    ASSERT_TRUE(extent.has_value());
    struct Case {
        const char* name;
        Coast coast;
        Colour central_australia;
    } cases[] = {
        {"without the coast", Coast{}, SEA},
        {"with GSHHG", read_coast(coast_file(coast_resolution_for(extent->box)), extent->box), LAND},
    };
    for (const Case& c : cases) {
        // Has to come before the check of the coast's failure, because the coast was already read
        // when the table was built, whether or not the file exists.
        if (c.central_australia == LAND && !std::filesystem::exists(coast_file(CoastResolution::Low))) continue;
        ASSERT_EQ(c.coast.failure.fault, CoastFault::None) << c.name;
        const Figure figure = layout_map(r.data, 0, map_options(), *extent, c.coast);
        const RgbImage image = draw_figure_pixels(figure);
        ASSERT_EQ(image.width, figure.width);
        EXPECT_TRUE(same(pixel_at(image, place(figure, *extent, 134, -25)), c.central_australia)) << c.name;
        // South of the continent and 3 degrees north of the track's leg along 40°S, so neither
        // land nor the line covers it.
        EXPECT_TRUE(same(pixel_at(image, place(figure, *extent, 127, -37)), SEA)) << c.name;
        EXPECT_TRUE(same(pixel_at(image, place(figure, *extent, 155, -15)), FIRST)) << c.name;
        EXPECT_TRUE(same(pixel_at(image, place(figure, *extent, 140, -45)), LAST)) << c.name;
        // Index 0 is the second profile in time, neither first nor last, so its mark can show only
        // the selection's colour.
        EXPECT_TRUE(same(pixel_at(image, place(figure, *extent, 155, -40)), SELECTED)) << c.name;
    }
}
