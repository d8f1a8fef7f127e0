/*
 * Checks the coastline reader on small binned files made here and on the installed GSHHG files.
 * SyntheticBins holds the arrays of one file: a test changes them, lets define copy them into an
 * NcFixture, may then replace variables there, and hands the written path to read_coast. What
 * comes back is judged by the vertices of its lines, by the level level_at finds at a place in its
 * land, and by its failure, which coast_warning turns into text. Tests that need the installed
 * files are skipped if the crude one is absent.
 */
#include "coast/gshhg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/nc_fixture.h"

namespace {

// A binned file of 20-degree bins, as the crude file is laid out, all sea but for bin
// BIN (20E to 40E, 10S to 10N) and the land bin east of it.
constexpr int BIN = 4 * 18 + 1;
// Bin 74, from 40E to 60E in the same row; bins are numbered eastward along a row, and the rows
// run from north to south.
constexpr int LAND_BIN = BIN + 1;

// Packs a segment's description into one int: the exit side in bits 0 to 2, the entry side in bits
// 3 to 5, the level in bits 6 to 8 and the point count above them. Four points of level 1 from
// side 4 to side 1 give 2048 + 64 + 32 + 1 = 2145. The fields are not masked, so a value over 7 in
// the lower three would spill into its neighbour.
int segment_word(int points, int level, int entry, int exit) { return points << 9 | level << 6 | entry << 3 | exit; }
// The levels at a bin's four corners, three bits each with the south-west one highest. Land along
// the north edge only, corners(0, 0, 1, 1), is 8 + 1 = 9.
short corners(int sw, int se, int ne, int nw) { return static_cast<short>(sw << 9 | se << 6 | ne << 3 | nw); }

// The arrays of a binned file before they are written. The first three have one entry for each of
// the 18 * 9 = 162 bins, info, first_point and antarctic one for each segment, and dx and dy one
// for each point. A bin refers to a run of segments by first index and count, and a segment to a
// run of points in the same way, so a bin's segments must be appended one after another.
struct SyntheticBins {
    std::vector<int> first_segment = std::vector<int>(162, 0);
    std::vector<short> count = std::vector<short>(162, 0);
    std::vector<short> levels = std::vector<short>(162, 0);
    std::vector<int> info, first_point;
    std::vector<signed char> antarctic;
    std::vector<short> dx, dy;

    // Appends one segment and its points. A closed ring is INSIDE at both ends and repeats its
    // first point; other segments must begin and end on the sides they name.
    void segment(int level, int entry, int exit, std::vector<std::pair<int, int>> points, bool ice = false) {
        info.push_back(segment_word(static_cast<int>(points.size()), level, entry, exit));
        // Taken before the points are appended, when the size of dx is still the index of this
        // segment's first point.
        first_point.push_back(static_cast<int>(dx.size()));
        antarctic.push_back(ice ? 1 : 0);
        for (auto [x, y] : points) {
            // Offsets run from 0 to 65535 across a bin but are stored in signed shorts, so the
            // upper half wraps: 35000 is stored as -30536 and 65535 as -1.
            dx.push_back(static_cast<short>(static_cast<unsigned short>(x)));
            dy.push_back(static_cast<short>(static_cast<unsigned short>(y)));
        }
    }
    SyntheticBins() {
        // A coast from the west edge to the east edge, land to its north; an island south
        // of it, a lake north of it; a grounding line that is never drawn.
        first_segment[BIN] = 0;
        // Segments 0 to 3, appended below in this order; the tests for damage refer to them by
        // these numbers.
        count[BIN] = 4;
        levels[BIN] = corners(0, 0, 1, 1);
        segment(1, WEST, EAST, {{0, 30000}, {30000, 35000}, {65535, 30000}});
        segment(1, INSIDE, INSIDE, {{30000, 3000}, {36000, 3000}, {33000, 8000}, {30000, 3000}});
        segment(2, INSIDE, INSIDE, {{30000, 50000}, {36000, 50000}, {33000, 56000}, {30000, 50000}});
        segment(6, INSIDE, INSIDE, {{1000, 60000}, {2000, 60000}, {1500, 61000}, {1000, 60000}});
        // Index 4 is one past the last segment and the count stays 0, so the land in this bin
        // comes from its corner levels alone.
        first_segment[LAND_BIN] = 4;
        levels[LAND_BIN] = corners(1, 1, 1, 1);
    }
    // Copies the arrays into the fixture, with dimensions taken from their present sizes. Changes
    // to the arrays must therefore come before this call, and replacements of whole variables
    // after it.
    void define(NcFixture& f) const {
        f.dim("Dimension_of_scalar", 1)
            .dim("Dimension_of_bin_arrays", first_segment.size())
            .dim("Dimension_of_segment_arrays", info.size())
            .dim("Dimension_of_point_arrays", dx.size());
        // 1200 minutes are 20 degrees, which gives the 18 bins round and the 9 from pole to pole
        // declared next.
        f.var("Bin_size_in_minutes", NC_INT, {"Dimension_of_scalar"}, std::vector<int>{1200});
        f.var("N_bins_in_360_longitude_range", NC_INT, {"Dimension_of_scalar"}, std::vector<int>{18});
        f.var("N_bins_in_180_degree_latitude_range", NC_INT, {"Dimension_of_scalar"}, std::vector<int>{9});
        f.var("Id_of_first_segment_in_a_bin", NC_INT, {"Dimension_of_bin_arrays"}, first_segment);
        f.var("N_segments_in_a_bin", NC_SHORT, {"Dimension_of_bin_arrays"}, count);
        f.var("Embedded_node_levels_in_a_bin", NC_SHORT, {"Dimension_of_bin_arrays"}, levels);
        f.var("Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, {"Dimension_of_segment_arrays"}, info);
        f.var("Id_of_first_point_in_a_segment", NC_INT, {"Dimension_of_segment_arrays"}, first_point);
        f.var("Embedded_ANT_flag", NC_BYTE, {"Dimension_of_segment_arrays"}, antarctic);
        f.var("Relative_longitude_from_SW_corner_of_bin", NC_SHORT, {"Dimension_of_point_arrays"}, dx);
        f.var("Relative_latitude_from_SW_corner_of_bin", NC_SHORT, {"Dimension_of_point_arrays"}, dy);
    }
};

const GeoBox WORLD{-180.0, 180.0, -90.0, 90.0};

std::string installed(CoastResolution r) { return coast_file(r); }

// Looks for the crude file only; the low and intermediate ones are taken to be installed with it.
bool installed_present() { return std::filesystem::exists(installed(CoastResolution::Crude)); }

// The distance in plain degrees to the nearest vertex, not to the nearest point along a line, and
// without narrowing longitude by latitude. With no lines it stays 1e9, so a coast that failed to
// load cannot pass as near.
double distance_to_lines(const Coast& coast, LonLat p) {
    double best = 1e9;
    for (const auto& line : coast.lines)
        for (const LonLat& q : line) best = std::min(best, std::hypot(q.lon - p.lon, q.lat - p.lat));
    return best;
}

}  // namespace

TEST(Gshhg, SyntheticBinGivesItsCoastIslandLakeAndLandAndLeavesTheGroundingLine) {
    NcFixture f;
    SyntheticBins bins;
    bins.define(f);
    const Coast coast = read_coast(f.write("bins.nc"), WORLD);
    ASSERT_EQ(coast.failure.fault, CoastFault::None) << coast.failure.what;
    ASSERT_EQ(coast.lines.size(), 3u);  // coast, island, lake; not the grounding line
    EXPECT_NEAR(coast.lines[0].front().lon, 20.0, 1e-9);
    // The offset is a fraction of the bin's 20 degrees, counted from its south edge: 30000 * 20 /
    // 65535 = 9.155, which puts the point at about 0.845S.
    EXPECT_NEAR(coast.lines[0].front().lat, -10.0 + 30000 * 20.0 / 65535, 1e-9);
    EXPECT_NEAR(coast.lines[0].back().lon, 40.0, 1e-9);
    // The island and lake places lie inside their triangles: the tips at x 33000 are at 20 + 10.07
    // = 30.07E. The lake is also surrounded by the land north of the coast, and there its own
    // level, 2, must win.
    struct Place {
        LonLat at;
        int level;
    } places[] = {
        {{25.0, 5.0}, 1},    // north of the coast
        {{25.0, -5.0}, 0},   // south of it
        {{30.07, -8.58}, 1},  // the island
        {{30.07, 5.87}, 2},   // the lake
        {{50.0, 0.0}, 1},    // the bin of land
        {{20.46, 8.41}, 1},   // within the grounding line: land still
        {{-150.0, 0.0}, 0},  // an empty bin
    };
    for (const Place& p : places) EXPECT_EQ(level_at(coast.land, p.at), p.level) << p.at.lon << ", " << p.at.lat;
    // Painted in ascending level.
    for (size_t i = 1; i < coast.land.size(); ++i) EXPECT_LE(coast.land[i - 1].level, coast.land[i].level);
}

TEST(Gshhg, BinsTakeTheBoxsLongitudesSoALineAtThreeSixtyLiesAtZero) {
    // A coast in the last bin (340E to 360E) that ends on its east edge, at 360.
    NcFixture f;
    SyntheticBins bins;
    // Row 4, column 17: bin 89, in the same row as BIN.
    const int last = 4 * 18 + 17;
    // The index the next segment will get, so this has to be read before segment appends it.
    bins.first_segment[last] = static_cast<int>(bins.info.size());
    bins.count[last] = 1;
    bins.levels[last] = corners(0, 0, 1, 1);
    // Five points, where the other segments have three or four, so that the loop below can pick
    // this line out by its size.
    bins.segment(1, WEST, EAST, {{0, 30000}, {20000, 31000}, {30000, 31500}, {40000, 33000}, {65535, 32000}});
    bins.define(f);
    const std::string path = f.write("last.nc");
    struct Case {
        GeoBox box;
        double west;  // where that bin's west edge lies in it
    } cases[] = {
        {{-30.0, 10.0, -20.0, 20.0}, -20.0},
        {{330.0, 370.0, -20.0, 20.0}, 340.0},
        {{-180.0, 180.0, -90.0, 90.0}, -20.0},
    };
    // One file is read for each box. The same bin must move by whole turns to suit it: 340E
    // becomes -20 in a box that starts at -30, but stays 340 in one that starts at 330.
    for (const Case& c : cases) {
        const Coast coast = read_coast(path, c.box);
        ASSERT_EQ(coast.failure.fault, CoastFault::None);
        bool found = false;
        for (const auto& line : coast.lines) {
            if (line.size() != 5) continue;
            found = true;
            EXPECT_NEAR(line.front().lon, c.west, 1e-9);
            EXPECT_NEAR(line.back().lon, c.west + 20.0, 1e-9);
        }
        EXPECT_TRUE(found) << c.box.west;
        // The middle of the bin at 8N, well north of its coast near the equator, so the land must
        // have moved along with the line.
        EXPECT_EQ(level_at(coast.land, {c.west + 10.0, 8.0}), 1);
    }
}

TEST(Gshhg, DamagedFileIsAFailureWithItsCauseAndNothingDrawn) {
    using BinsChange = std::function<void(SyntheticBins&)>;
    using FileChange = std::function<void(const SyntheticBins&, NcFixture&)>;
    const BinsChange as_made = [](SyntheticBins&) {};
    const FileChange as_defined = [](const SyntheticBins&, NcFixture&) {};
    // Each case breaks one thing in an otherwise good file. The file has 4 segments and 3 + 4 + 4
    // + 4 = 15 points, so 0 + 40 segments and 1000 + 4 points both run past the end. In the case
    // off its side, segment 0 claims to enter from the south although its first point lies at
    // height 30000 on the west edge.
    struct Case {
        const char* name;
        // Runs before define, so the file is well formed as netCDF and only its contents are
        // inconsistent.
        BinsChange bins_change;
        FileChange file_change;  // after the bins are defined
        const char* what;        // part of the cause
    } cases[] = {
        {"segments past the end", [](SyntheticBins& b) { b.count[BIN] = 40; }, as_defined, "bin 73: segments 0 + 40"},
        {"negative first segment", [](SyntheticBins& b) { b.first_segment[BIN] = -3; }, as_defined, "bin 73: segments -3"},
        {"points past the end", [](SyntheticBins& b) { b.first_point[1] = 1000; }, as_defined, "segment 1: points 1000 + 4"},
        {"negative point word", [](SyntheticBins& b) { b.info[0] = -5; }, as_defined, "segment 0: points"},
        {"one point", [](SyntheticBins& b) { b.info[0] = segment_word(1, 1, WEST, EAST); }, as_defined, "segment 0: points 0 + 1"},
        {"side 5", [](SyntheticBins& b) { b.info[0] = segment_word(3, 1, 5, EAST); }, as_defined, "sides 5 to 1"},
        {"open inside", [](SyntheticBins& b) { b.info[1] = segment_word(4, 1, INSIDE, EAST); }, as_defined, "sides 4 to 1"},
        {"off its side", [](SyntheticBins& b) { b.info[0] = segment_word(3, 1, SOUTH, EAST); }, as_defined, "ends off"},
        {"level 0", [](SyntheticBins& b) { b.info[1] = segment_word(4, 0, INSIDE, INSIDE); }, as_defined, "level 0"},
        {"bin size", as_made, [](const SyntheticBins&, NcFixture& f) {
             // Defining a name again replaces the good variable that define put there.
             f.var("Bin_size_in_minutes", NC_INT, {"Dimension_of_scalar"}, std::vector<int>{0});
         }, "Bin_size_in_minutes 0"},
        {"bins short", as_made, [](const SyntheticBins& b, NcFixture& f) {
             // A dimension of its own, since the other arrays over the 162 bins must keep their
             // length.
             f.dim("short_bins", 100);
             f.var("Id_of_first_segment_in_a_bin", NC_INT, {"short_bins"},
                   std::vector<int>(b.first_segment.begin(), b.first_segment.begin() + 100));
         }, "Id_of_first_segment_in_a_bin [100]"},
        {"no points variable", as_made, [](const SyntheticBins&, NcFixture& f) {
             f.drop_var("Relative_latitude_from_SW_corner_of_bin");
         }, "Relative_latitude_from_SW_corner_of_bin"},
        {"two-dimensional", as_made, [](const SyntheticBins& b, NcFixture& f) {
             f.dim("two", 2);
             // The points twice over, to fill two rows; the second dimension still has the
             // expected length, so only the number of dimensions is wrong.
             std::vector<short> doubled = b.dx;
             doubled.insert(doubled.end(), b.dx.begin(), b.dx.end());
             f.var("Relative_longitude_from_SW_corner_of_bin", NC_SHORT, {"two", "Dimension_of_point_arrays"}, doubled);
         }, "Relative_longitude_from_SW_corner_of_bin"},
    };
    for (const Case& c : cases) {
        NcFixture f;
        SyntheticBins bins;
        c.bins_change(bins);
        bins.define(f);
        c.file_change(bins, f);
        const std::string path = f.write("damaged.nc");
        ASSERT_FALSE(path.empty()) << c.name;
        const Coast coast = read_coast(path, WORLD);
        EXPECT_EQ(coast.failure.fault, CoastFault::Damaged) << c.name;
        EXPECT_NE(coast.failure.what.find(c.what), std::string::npos) << c.name << ": " << coast.failure.what;
        // Also holds if good data came before the damage: in the case level 0, segment 0 is sound
        // and segment 1 is not, yet no line of the bin may come back.
        EXPECT_TRUE(coast.lines.empty() && coast.land.empty()) << c.name;
        const std::string warning = coast_warning(coast.failure);
        // The warning has to name the file as well as the cause, so that a user can tell which one
        // to replace.
        EXPECT_NE(warning.find(path), std::string::npos) << warning;
        EXPECT_NE(warning.find(c.what), std::string::npos) << warning;
    }
}

TEST(Gshhg, MissingOrUnreadableFileGivesNoLandAndSaysWhy) {
    NcFixture f;
    // Only a path in the fixture's folder; no file is written there.
    const std::string missing = f.path("binned_GSHHS_l.nc");
    Coast coast = read_coast(missing, WORLD);
    EXPECT_EQ(coast.failure.fault, CoastFault::Missing);
    EXPECT_TRUE(coast.lines.empty() && coast.land.empty());
    std::string warning = coast_warning(coast.failure);
    EXPECT_NE(warning.find(missing), std::string::npos);
    EXPECT_NE(warning.find("gmt-gshhg-low"), std::string::npos);

    const std::string text = f.plain_file("text.nc", "not netCDF\n");
    coast = read_coast(text, WORLD);
    EXPECT_EQ(coast.failure.fault, CoastFault::Unreadable);
    EXPECT_NE(coast_warning(coast.failure).find(text), std::string::npos);
    // A failure left at its defaults means no fault, and gives no warning text.
    EXPECT_EQ(coast_warning(CoastFailure{}), "");
}

TEST(Gshhg, InstalledFileCutShortFailsCleanly) {
    if (!installed_present()) GTEST_SKIP() << "gmt-gshhg-low is not installed";
    NcFixture f;
    std::ifstream in(installed(CoastResolution::Crude), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts at half, just before the end and soon after the start reach different stages of
    // reading. Which fault is reported is left open, but there must be one and no partial coast
    // with it.
    for (size_t keep : {bytes.size() / 2, bytes.size() - 1000, size_t{4000}}) {
        const std::string cut = f.plain_file("cut.nc", bytes.substr(0, keep));
        const Coast coast = read_coast(cut, WORLD);
        EXPECT_NE(coast.failure.fault, CoastFault::None) << keep;
        EXPECT_TRUE(coast.lines.empty() && coast.land.empty()) << keep;
        EXPECT_FALSE(coast_warning(coast.failure).empty());
    }
}

TEST(Gshhg, InstalledFilesHaveLandAndSeaAtKnownPlaces) {
    if (!installed_present()) GTEST_SKIP() << "gmt-gshhg-low is not installed";
    struct Place {
        const char* name;
        LonLat at;
        bool land;
    } places[] = {
        {"central Australia", {134.0, -25.0}, true},   {"the Sahara", {10.0, 23.0}, true},
        {"Siberia", {100.0, 62.0}, true},              {"the Amazon", {-60.0, -5.0}, true},
        {"Antarctica", {30.0, -80.0}, true},           {"Greenland", {-42.0, 72.0}, true},
        {"the mid-Pacific", {-150.0, 0.0}, false},     {"the mid-Atlantic", {-30.0, 30.0}, false},
        {"the Southern Ocean", {90.0, -55.0}, false},  {"the Mediterranean", {18.0, 35.0}, false},
        {"the Arctic Ocean", {0.0, 88.0}, false},      {"Hudson Bay", {-85.0, 60.0}, false},
        {"the Black Sea", {34.0, 43.0}, false},        {"the Caspian (a lake)", {51.0, 42.0}, false},
        {"Lake Victoria", {33.0, -1.0}, false},        {"Lake Superior", {-88.0, 47.7}, false},
    };
    // The places are far enough from a shore to hold at all three resolutions.
    for (CoastResolution r : {CoastResolution::Crude, CoastResolution::Low, CoastResolution::Intermediate}) {
        const Coast coast = read_coast(installed(r), WORLD);
        ASSERT_EQ(coast.failure.fault, CoastFault::None) << coast.failure.what;
        // Levels alternate going inward, 1 for land, 2 for a lake and 3 for an island in a lake,
        // so odd means land. Lake Victoria at level 2 counts as water just as the open sea at 0
        // does.
        for (const Place& p : places)
            EXPECT_EQ(level_at(coast.land, p.at) % 2 == 1, p.land) << p.name << " at " << static_cast<char>(r);
    }
}

TEST(Gshhg, InstalledCoastlinesPassKnownCapes) {
    if (!installed_present()) GTEST_SKIP() << "gmt-gshhg-low is not installed";
    struct Cape {
        const char* name;
        LonLat at;
    } capes[] = {
        {"Cape of Good Hope", {18.4735, -34.3568}},
        {"Cape Horn", {-67.2733, -55.9798}},
        {"Cabo da Roca", {-9.5008, 38.7803}},
        {"Cape York", {142.5317, -10.6875}},
    };
    // How far the nearest vertex may lie from a cape. It covers both the simplified shape and the
    // spacing of the vertices, so it shrinks as the resolution grows finer.
    struct Tolerance {
        CoastResolution resolution;
        double degrees;
    } tolerances[] = {{CoastResolution::Crude, 1.0}, {CoastResolution::Low, 0.1}, {CoastResolution::Intermediate, 0.05}};
    for (const Tolerance& t : tolerances) {
        for (const Cape& c : capes) {
            // Five degrees to each side of the cape, so that the search is among nearby coast and
            // not the whole world's.
            const GeoBox near{c.at.lon - 5.0, c.at.lon + 5.0, c.at.lat - 5.0, c.at.lat + 5.0};
            const Coast coast = read_coast(installed(t.resolution), near);
            EXPECT_LT(distance_to_lines(coast, c.at), t.degrees) << c.name << " at " << static_cast<char>(t.resolution);
        }
    }
}

TEST(Gshhg, InstalledCoastAcrossTheDateLineStaysWithinTheBox) {
    if (!installed_present()) GTEST_SKIP() << "gmt-gshhg-low is not installed";
    // Fiji's Viti Levu at 178E, seen from either side of the date line.
    struct Case {
        GeoBox box;
        LonLat viti_levu;
    } cases[] = {
        {{170.0, 190.0, -25.0, -10.0}, {178.0, -17.8}},
        {{-190.0, -170.0, -25.0, -10.0}, {-182.0, -17.8}},
    };
    // Both boxes cover the same waters a turn apart, so the island at 178 in the first lies at 178
    // - 360 = -182 in the second.
    for (const Case& c : cases) {
        const Coast coast = read_coast(installed(CoastResolution::Intermediate), c.box);
        ASSERT_EQ(coast.failure.fault, CoastFault::None);
        ASSERT_FALSE(coast.lines.empty());
        for (const auto& line : coast.lines) {
            for (size_t i = 0; i < line.size(); ++i) {
                // Lines may run a little past the box, hence the slack of 5 degrees; a vertex left
                // in the other turn would be out by 360.
                EXPECT_GE(line[i].lon, c.box.west - 5.0);
                EXPECT_LE(line[i].lon, c.box.east + 5.0);
                // Catches a line that leaps across the map where one of its vertices went to the
                // wrong side of the date line.
                if (i > 0) {
                    EXPECT_LT(std::fabs(line[i].lon - line[i - 1].lon), 5.0);
                }
            }
        }
        EXPECT_EQ(level_at(coast.land, c.viti_levu), 1) << c.box.west;
        EXPECT_EQ(level_at(coast.land, {c.viti_levu.lon + 2.5, -17.8}), 0) << c.box.west;  // the Koro Sea
    }
}

TEST(Gshhg, ResolutionFollowsTheMapsSize) {
    // Boxes of 15 by 10, 60 by 40 and 360 by 180 degrees go from the finest file to the coarsest.
    // Longitude counts by its true width: 100 degrees at 80N are 100 * cos(80°) = 17.4 across, so
    // that box ranks with the small one.
    struct Case {
        GeoBox box;
        CoastResolution resolution;
    } cases[] = {
        {{140.0, 155.0, -40.0, -30.0}, CoastResolution::Intermediate},
        {{-80.0, -20.0, 10.0, 50.0}, CoastResolution::Low},
        {{-180.0, 180.0, -90.0, 90.0}, CoastResolution::Crude},
        // 100 degrees of longitude at 80N are less than 20 across.
        {{0.0, 100.0, 75.0, 85.0}, CoastResolution::Intermediate},
    };
    for (const Case& c : cases) EXPECT_EQ(coast_resolution_for(c.box), c.resolution) << c.box.west;
    EXPECT_EQ(coast_file(CoastResolution::Low), "/usr/share/gmt-gshhg/binned_GSHHS_l.nc");
}
