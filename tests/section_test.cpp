/*
 * Checks how profiles become a time section: columns along x, pressure cells within a column, the
 * extent of the data, and finally ARGB pixels. The whole-section tests call section_columns first
 * and hand its result to section_ranges and section_pixels, so a profile that gets no column drops
 * out of both. Missing data is given as a fill or a NaN, and the tests follow how it leaves a
 * blank without shifting its neighbours. The tests share only the two constants and the flattening
 * helper; each builds its own arrays, which SectionValues reads through raw pointers.
 */
#include "plot/section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// NaN is unequal even to itself, so it appears here only in inputs; an expected vector that held
// it could not match.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double FILL = 99999.0;

// Flattens columns to profile, left, right triples, so one vector comparison checks order, count
// and bounds together. The comparison is exact, which suits expected bounds that are whole or half
// numbers.
std::vector<double> column_bounds(const std::vector<SectionColumn>& columns) {
    std::vector<double> out;
    for (const SectionColumn& c : columns) {
        out.push_back(c.profile);
        out.push_back(c.left);
        out.push_back(c.right);
    }
    return out;
}

}  // namespace

// Bounds lie halfway to the neighbour, but a column reaches no further than the median gap. With x
// 0, 10, 20, 120, 130 the median is 10, so profile 2 ends at 30 rather than 70 and profile 3
// starts at 110. The outer edges mirror the inner half gap, and a lone profile gets half a unit on
// each side. The profile number stays the input index even after sorting.
TEST(Section, ColumnsReachHalfwayButNotAcrossLongGaps) {
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> bounds;  // profile, left, right for each column in order
    } cases[] = {
        {"every ten days", {0, 10, 20, 30}, {0, -5, 5, 1, 5, 15, 2, 15, 25, 3, 25, 35}},
        {"a gap of a hundred days stays blank", {0, 10, 20, 120, 130},
         {0, -5, 5, 1, 5, 15, 2, 15, 30, 3, 110, 125, 4, 125, 135}},
        {"out of order, a fill and NaN left out", {20, FILL, 0, NaN, 10}, {2, -5, 5, 4, 5, 15, 0, 15, 25}},
        {"two at one time share a column", {0, 10, 10, 20}, {0, -5, 5, 1, 5, 15, 2, 5, 15, 3, 15, 25}},
        {"by number", {1, 2, 3}, {0, 0.5, 1.5, 1, 1.5, 2.5, 2, 2.5, 3.5}},
        {"one profile", {7}, {0, 6.5, 7.5}},
        {"none", {NaN, FILL}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_bounds(section_columns(c.x.data(), static_cast<uint32_t>(c.x.size()))), c.bounds) << c.name;
}

// Taken as one float, the gaps 1, 9, 1, 9, 1 have a median of 1, so profile 1 at day 1 ends at 2
// and profile 2 at day 10 starts at 9.
TEST(Section, TheTypicalSpacingIsEachFloatsOwn) {
    // Two floats ten days apart each, a day apart from each other: each column reaches
    // halfway to its neighbours, no gap left blank.
    const std::vector<double> x = {0, 1, 10, 11, 20, 21};
    const std::vector<int32_t> floats = {7, 8, 7, 8, 7, 8};
    // The limit comes from gaps within a float, here ten days, while the halfway points lie
    // between neighbours of either float. Profile 1 therefore reaches 4.5 days on, to 5.5, where
    // profile 2 begins.
    EXPECT_EQ(column_bounds(section_columns(x.data(), 6, floats.data())),
              (std::vector<double>{0, -0.5, 0.5, 1, 0.5, 5.5, 2, 5.5, 10.5, 3, 10.5, 15.5, 4, 15.5, 20.5, 5, 20.5, 21.5}));
    // As one float the median gap is a day, and each nine-day gap is left mostly blank.
    EXPECT_EQ(column_bounds(section_columns(x.data(), 6)),
              (std::vector<double>{0, -0.5, 0.5, 1, 0.5, 2, 2, 9, 10.5, 3, 10.5, 12, 4, 19, 20.5, 5, 20.5, 21.5}));
}

// Cells meet midway between pressures, and the end cells extend by half the nearest gap: 10, 20,
// 40 give 5 to 15, 15 to 30 and 30 to 50. A hidden value still shapes its neighbours' bounds,
// while a level without pressure does not, so 10 and 40 alone meet at 25. A single level gets 5 on
// each side.
TEST(Section, CellsKeepHiddenLevelsBlankAndSortByPressure) {
    struct Case {
        const char* name;
        std::vector<double> pressure, values;
        std::vector<SectionCell> cells;
    } cases[] = {
        {"every level", {10, 20, 40}, {1, 2, 3}, {{5, 15, 1}, {15, 30, 2}, {30, 50, 3}}},
        {"a hidden value keeps its place", {10, 20, 40}, {1, FILL, 3}, {{5, 15, 1}, {30, 50, 3}}},
        {"a NaN value too", {10, 20, 40}, {NaN, 2, 3}, {{15, 30, 2}, {30, 50, 3}}},
        {"no pressure, no place", {10, FILL, 40}, {1, 2, 3}, {{-5, 25, 1}, {25, 55, 3}}},
        {"a descending profile", {40, 20, 10}, {3, 2, 1}, {{5, 15, 1}, {15, 30, 2}, {30, 50, 3}}},
        {"one level", {100}, {4}, {{95, 105, 4}}},
        {"nothing", {FILL, FILL}, {1, 2}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(section_cells(c.pressure.data(), c.values.data(), static_cast<uint32_t>(c.pressure.size())), c.cells)
            << c.name;
}

TEST(Section, RangesLeaveOutHiddenValuesAndProfilesWithoutAColumn) {
    // Three profiles of three levels; the second has no time.
    const std::vector<double> x = {0, NaN, 10};
    const std::vector<double> pressure = {10, 20, 30, 10, 20, 5000, 10, 20, 2000};
    // The outliers are planted where they must not count: -100 and 100 in the profile without a
    // time, and 2000 dbar beside a hidden value. That leaves 30 as the deepest and 5 to 9 as the
    // range.
    const std::vector<double> values = {5, 6, 7, -100, 100, 100, 8, 9, FILL};
    const SectionValues data{3, 3, pressure.data(), values.data()};
    const auto columns = section_columns(x.data(), 3);
    const auto ranges = section_ranges(data, columns);
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(ranges->deepest, 30);
    EXPECT_EQ(ranges->least, 5);
    EXPECT_EQ(ranges->most, 9);

    // With good pressures but no visible value there is no range at all, so callers must test the
    // optional before reading it.
    const std::vector<double> hidden(9, FILL);
    EXPECT_FALSE(section_ranges({3, 3, pressure.data(), hidden.data()}, columns).has_value());
}

// Four profiles by time (0, 10, 20, then 100) of three levels at 0, 100, 200 dbar, drawn
// 120 x 30 pixels over x -5 to 115 and 0 to 300 dbar: a pixel column per day, a pixel row
// per 10 dbar.
TEST(Section, PixelsAreBlankWhereNoDataIsAndColouredByValueElsewhere) {
    const std::vector<double> x = {0, 10, 20, 100};
    const std::vector<double> pressure = {0, 100, 200, 0, 100, 200, 0, 100, 200, 0, 100, 200};
    const std::vector<double> values = {0, 1, 2,          // every level
                                        FILL, FILL, FILL,  // all hidden
                                        0, FILL, 2,       // the middle one hidden
                                        2, 2, 2};
    const SectionValues data{4, 3, pressure.data(), values.data()};
    const auto columns = section_columns(x.data(), 4);
    const SectionView view{120, 30, -5, 115, 0, 300, 0, 2};
    const std::vector<uint32_t> pixels = section_pixels(data, columns, view);
    ASSERT_EQ(pixels.size(), 120u * 30u);
    // Rows run downwards with pressure and columns start at day -5: day 0.5 at 100 dbar is row 10,
    // column 5. The casts truncate, so a probe must stay inside the view.
    const auto at = [&](double day, double dbar) {
        return pixels[static_cast<size_t>(dbar / 10) * 120 + static_cast<size_t>(day + 5)];
    };
    // The three colours must differ, or the probes below could pass with the wrong level's colour.
    const uint32_t low = section_colour(0, 0, 2), middle = section_colour(1, 0, 2), high = section_colour(2, 0, 2);
    ASSERT_NE(low, middle);
    ASSERT_NE(middle, high);
    // The cells meet at 50 and 150 dbar and end at 250, so 260 is blank. The median gap of ten
    // days lets the last column start at day 90, which makes 85 blank and 92 coloured.
    struct Probe {
        const char* name;
        double day, dbar;
        uint32_t pixel;
    } probes[] = {
        {"first profile, top", 0.5, 10, low},
        {"first profile, middle", -4, 120, middle},
        {"first profile, bottom", 4, 240, high},
        {"below the deepest cell", 0.5, 260, SECTION_BLANK},
        {"a profile all hidden", 10.5, 100, SECTION_BLANK},
        {"a hidden level", 20.5, 100, SECTION_BLANK},
        {"beside it, its neighbours", 20.5, 20, low},
        {"  and below", 20.5, 200, high},
        {"the long gap", 50, 100, SECTION_BLANK},
        {"the gap's far end", 85, 100, SECTION_BLANK},
        {"the last profile reaching into it", 92, 100, high},
        {"the last profile", 104, 100, high},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(p.day, p.dbar), p.pixel) << p.name;
}

// A range of zero width would divide by zero if scaled plainly; the last check fixes its result as
// the middle colour.
TEST(Section, ColoursAreOpaqueViridisAndOneValueTakesTheMiddle) {
    EXPECT_EQ(section_colour(0, 0, 1) >> 24, 0xFFu);
    EXPECT_EQ(section_colour(0, 0, 1), 0xFF440154u);  // viridis' low end, as ARGB
    EXPECT_EQ(section_colour(5, 0, 1), 0xFFFDE725u);  // clamped to its high end
    EXPECT_EQ(section_colour(3, 3, 3), section_colour(0.5, 0, 1));
}

// The level arrays as read (floats) give the section their widened doubles give, in any
// mix: ranges and pixels alike, fills and unsorted levels included.
TEST(Section, FloatArraysGiveTheSameSectionAsTheirDoubles) {
    const std::vector<double> x = {0, 10, 20, 100};
    const std::vector<float> pressure_f = {0, 100.5f, 200, 300.25f, 0, 7.125f, FILL, 0, 100, 200, 0, 0.1f};
    const std::vector<float> values_f = {0, 1.1f, 2, FILL, 3.3f, FILL, 0.7f, 1, 2, 9.9692099683868690e+36f, 2, 1.9f};
    // The doubles are widened from the floats, not written as literals, because 1.1f widened is
    // not the double 1.1 and exact equality would fail.
    const std::vector<double> pressure(pressure_f.begin(), pressure_f.end()), values(values_f.begin(), values_f.end());
    const auto columns = section_columns(x.data(), 4);
    const SectionView view{120, 40, -5, 115, 0, 320, 0, 3.3};
    const SectionValues doubles{4, 3, pressure.data(), values.data()};
    const std::vector<uint32_t> expected = section_pixels(doubles, columns, view);
    const auto expected_ranges = section_ranges(doubles, columns);
    ASSERT_TRUE(expected_ranges.has_value());
    // Each array is given in one form, with a null pointer in the place of the other.
    struct Mix {
        const char* name;
        SectionValues data;
    } mixes[] = {
        {"both floats", {4, 3, nullptr, nullptr, pressure_f.data(), values_f.data()}},
        {"float pressure", {4, 3, nullptr, values.data(), pressure_f.data(), nullptr}},
        {"float values", {4, 3, pressure.data(), nullptr, nullptr, values_f.data()}},
    };
    for (const Mix& m : mixes) {
        EXPECT_EQ(section_pixels(m.data, columns, view), expected) << m.name;
        const auto ranges = section_ranges(m.data, columns);
        ASSERT_TRUE(ranges.has_value()) << m.name;
        EXPECT_EQ(ranges->deepest, expected_ranges->deepest) << m.name;
        EXPECT_EQ(ranges->least, expected_ranges->least) << m.name;
        EXPECT_EQ(ranges->most, expected_ranges->most) << m.name;
    }
}

// A file large enough for the scan to split over threads finds the extremes a plain scan
// finds, wherever in the columns they lie.
TEST(Section, TheSplitScanOfALargeFileFindsThePlainScansRanges) {
    const uint32_t n_prof = 2100, n_levels = 2100;
    const size_t count = size_t{n_prof} * n_levels;
    std::vector<float> pressure(count), values(count);
    for (size_t i = 0; i < count; ++i) {
        pressure[i] = static_cast<float>(i % n_levels) * 2.5f;
        // 2100 is a multiple of 7, so the fills fall on the same levels in every profile; levels
        // 3, 4, 8 and 9, used below, are not among them. The remaining values stay below 100.
        values[i] = i % 7 == 0 ? static_cast<float>(FILL) : static_cast<float>((i * 2654435761u) % 100000) / 1000.0f;
    }
    // Ordinary pressures end at 2099 * 2.5 = 5247.5, so this one is the deepest.
    pressure[size_t{1500} * n_levels + 8] = 9000.5f;   // the deepest, in a later part
    values[size_t{2098} * n_levels + 3] = -40.25f;     // the least, near the end
    values[size_t{4} * n_levels + 4] = 3000.0f;        // the most, hidden by its pressure
    pressure[size_t{4} * n_levels + 4] = NAN;
    std::vector<double> x(n_prof);
    // Profiles 1, 51, 101 and so on get no column; the planted extremes in 1500 and 2098 keep
    // theirs.
    for (uint32_t p = 0; p < n_prof; ++p) x[p] = p % 50 == 1 ? NaN : p;  // a few profiles have no column
    values[size_t{1} * n_levels + 9] = 5000.0f;  // outside every column
    const auto columns = section_columns(x.data(), n_prof);
    double deepest = -INFINITY, least = INFINITY, most = -INFINITY;
    for (const SectionColumn& c : columns)
        for (uint32_t l = 0; l < n_levels; ++l) {
            const size_t i = size_t{c.profile} * n_levels + l;
            // A level counts only when both its pressure and its value are present, the rule the
            // split scan has to share.
            if (!is_section_value(pressure[i]) || !is_section_value(values[i])) continue;
            deepest = std::max(deepest, double{pressure[i]});
            least = std::min(least, double{values[i]});
            most = std::max(most, double{values[i]});
        }
    const auto ranges = section_ranges({n_prof, n_levels, nullptr, nullptr, pressure.data(), values.data()}, columns);
    ASSERT_TRUE(ranges.has_value());
    // 9000.5 and -40.25 are exact in float, so comparing them with doubles needs no tolerance.
    EXPECT_EQ(ranges->deepest, 9000.5);
    EXPECT_EQ(ranges->least, -40.25);
    EXPECT_EQ(ranges->deepest, deepest);
    EXPECT_EQ(ranges->least, least);
    EXPECT_EQ(ranges->most, most);
    // Either planted value, 3000 or 5000, would break this limit if its level were counted.
    EXPECT_LT(ranges->most, 1000.0);
}
