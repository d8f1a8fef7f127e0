#include "plot/plot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "core/view_options.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Colour words written out, 0x00BBGGRR.
constexpr Colour C_GREY = 0xC0C0C0, C_WHITE = 0xFFFFFF, C_FRAME = 0x7F7F7F, C_BLACK = 0,
                 C_RED = 0x0000FF, C_BLUE = 0xFF0000;
// The last number is the width of a character cell in pixels; the range label test reads it back
// as font.width.
const FontRequest F9{"Courier", 16, 9};
const FontRequest F13{"Courier", 16, 13};

// The fixed part of a picture in drawing order: background, two frame edges, two axes, then the
// labels. Tests address entries by index, so the order must hold: 5 to 8 are the range labels in
// both modes, and 10 is the bottom pressure label of the profile plot.
PlotPicture frame_and_labels(PlotMode mode) {
    if (mode == PlotMode::Profiles) {
        // The axes meet at (565, 50) and run 205 pixels across to 770 and 460 pixels down to 510,
        // the origins and spans that the scale tests pass. Temperature (red) and salinity (blue)
        // share the horizontal axis, so their range labels are stacked above it.
        return {PlotRect{540, 10, 780, 520, C_WHITE, C_GREY},
                PlotLine{540, 10, 540, 520, C_FRAME},
                PlotLine{540, 10, 780, 10, C_FRAME},
                PlotLine{565, 50, 565, 510, C_BLACK},
                PlotLine{565, 50, 770, 50, C_BLACK},
                PlotLabel{" 0", 557, 32, 577, 50, C_RED, F9},
                PlotLabel{"30", 758, 32, 778, 50, C_RED, F9},
                PlotLabel{"32", 557, 14, 577, 32, C_BLUE, F9},
                PlotLabel{"38", 758, 14, 778, 32, C_BLUE, F9},
                PlotLabel{"0", 553, 41, 563, 59, C_BLACK, F9},
                PlotLabel{"1k", 544, 499, 563, 517, C_BLACK, F9},
                PlotLabel{"T", 657, 32, 677, 50, C_RED, F13},
                PlotLabel{"S", 657, 14, 677, 32, C_BLUE, F13},
                PlotLabel{"P", 544, 271, 563, 289, C_BLACK, F13}};
    }
    // Salinity runs across and temperature upwards. The vertical axis is 240 - 32 = 208 pixels
    // long with 0 at the bottom, hence origin 240 and span -208 in the scale tests.
    return {PlotRect{540, 10, 780, 250, C_WHITE, C_GREY},
            PlotLine{540, 10, 540, 250, C_FRAME},
            PlotLine{540, 10, 780, 10, C_FRAME},
            PlotLine{565, 32, 565, 240, C_BLACK},
            PlotLine{565, 32, 770, 32, C_BLACK},
            PlotLabel{"32", 557, 14, 583, 32, C_BLUE, F13},
            PlotLabel{"38", 752, 14, 778, 32, C_BLUE, F13},
            PlotLabel{"30", 540, 23, 566, 41, C_RED, F13},
            PlotLabel{" 0", 540, 229, 566, 247, C_RED, F13},
            PlotLabel{"S", 657, 14, 677, 32, C_BLUE, F13},
            PlotLabel{"T", 544, 127, 563, 145, C_RED, F13}};
}

// One row of a test profile. The field order lets a level be written as {1000, 0, 32}: pressure,
// temperature, salinity.
struct Level {
    float pres, temp, psal;
};

// Two profiles; the plotted one is the second, the first holds other values.
ProfileData dataset_with(const std::vector<Level>& levels) {
    ProfileData d;
    d.n_prof = 2;
    d.n_levels = static_cast<uint32_t>(levels.size());
    const size_t n = 2 * levels.size();
    d.levels[PRES] = std::make_unique<float[]>(n);
    d.levels[TEMP] = std::make_unique<float[]>(n);
    d.levels[PSAL] = std::make_unique<float[]>(n);
    for (size_t l = 0; l < levels.size(); ++l) {
        d.levels[PRES][l] = 300.0f, d.levels[TEMP][l] = 10.0f, d.levels[PSAL][l] = 34.0f;
        const size_t i = levels.size() + l;
        d.levels[PRES][i] = levels[l].pres;
        d.levels[TEMP][i] = levels[l].temp;
        d.levels[PSAL][i] = levels[l].psal;
    }
    return d;
}

// Takes the picture by value, so the caller's copy stays as it was. Curves go after the frame and
// labels because that is where build_plot puts them.
PlotPicture with_lines(PlotPicture picture, const std::vector<PlotLine>& lines) {
    picture.insert(picture.end(), lines.begin(), lines.end());
    return picture;
}

}  // namespace

struct LinearCase {
    float value, minimum, maximum;
    int origin, span;
    std::optional<int32_t> pixel;
};

TEST(Scale, LinearTruncatesTowardZero) {
    // The pixel is (value - minimum) / (maximum - minimum) * span + origin, cut toward zero. For
    // 15 in 0..30 that is 0.5 * 205 + 565 = 667.5, so 667. A negative span counts upwards: 30.01
    // gives 240 - 208.07 = 31.93, so 31. An empty range divides by zero and has no pixel, like
    // NaN, the infinities and results beyond 32 bits.
    const LinearCase cases[] = {
        {15.0f, 0, 30, 565, 205, 667},  // 667.5
        {35.0f, 32, 38, 565, 205, 667},
        {32.0f, 32, 38, 565, 205, 565},
        {38.0f, 32, 38, 565, 205, 770},
        {30.14f, 0, 30, 565, 205, 770},  // just below the edge of 30.146
        {30.15f, 0, 30, 565, 205, 771},
        {38.02f, 32, 38, 565, 205, 770},  // just below the edge of 38.029
        {38.03f, 32, 38, 565, 205, 771},
        {30.0f, 0, 30, 240, -208, 32},
        {0.0f, 0, 30, 240, -208, 240},
        {-0.1f, 0, 30, 240, -208, 240},  // 240.69
        {-0.15f, 0, 30, 240, -208, 241},
        {30.01f, 0, 30, 240, -208, 31},
        {-1.0f, 0, 30, 0, 30, -1},
        {NaN, 0, 30, 565, 205, std::nullopt},
        {INF, 0, 30, 565, 205, std::nullopt},
        {-INF, 0, 30, 565, 205, std::nullopt},
        {3e37f, 0, 30, 565, 205, std::nullopt},   // far beyond 32 bits
        {-3e37f, 0, 30, 565, 205, std::nullopt},
        {1.0f, 0, 1, 2147483646, 1, 2147483647},  // the ends of 32 bits
        {1.0f, 0, 1, 2147483647, 1, std::nullopt},
        {-1.0f, 0, 1, -2147483647, 1, -2147483647 - 1},
        {-1.0f, 0, 1, -2147483647, 2, std::nullopt},
        {-0.5f, 0, 1, -2147483647, 3, -2147483647 - 1},  // -2147483648.5
        {5.0f, 5, 5, 565, 205, std::nullopt},  // empty range
        {7.0f, 5, 5, 565, 205, std::nullopt},
    };
    for (const LinearCase& c : cases) {
        EXPECT_EQ(scale_linear(c.value, c.minimum, c.maximum, c.origin, c.span), c.pixel)
            << c.value << " in " << c.minimum << ".." << c.maximum;
    }
}

TEST(Scale, PressureUsesTheExtendedFactorJustBelowAThousandth) {
    // 1000 dbar lands on 509, not 510, because 0.001 in extended precision is slightly less than a
    // thousandth and the cut drops the fraction. The next step down is at 461 / 460 * 1000 =
    // 1002.174, which 1002.17 and 1002.18 enclose. Small negative pressures are cut too: -0.5
    // gives 49.77, so 49.
    const std::pair<float, std::optional<int32_t>> cases[] = {
        {0.0f, 50},      {100.0f, 96},  {500.0f, 280},          {1000.0f, 509},
        {1002.17f, 510}, {1002.18f, 511}, {-0.5f, 49},          {NaN, std::nullopt},
        {INF, std::nullopt}, {3e37f, std::nullopt},
    };
    for (const auto& [pressure, pixel] : cases) {
        EXPECT_EQ(scale_pressure(pressure, 50, 460), pixel) << pressure;
    }
}

// The direct conversion: truncation toward zero of the extended value, when it fits.
std::optional<int32_t> direct_pixel(long double value) {
    // The bounds are exclusive and one beyond the 32-bit range at the lower end, since
    // -2147483648.5 still truncates to a value that fits. The test is written as a negation so
    // that NaN, which fails both comparisons, is turned away too; casting such a value would be
    // undefined.
    if (!(value > -2147483649.0L && value < 2147483648.0L)) return std::nullopt;
    return static_cast<int32_t>(value);
}

TEST(Scale, FastTruncationAgreesWithTheDirectConversion) {
    struct Axis {
        float minimum, maximum;
        int origin, span;
    };
    const Axis axes[] = {{0, 30, 565, 205}, {32, 38, 565, 205}, {0, 30, 240, -208}};
    uint32_t state = 12345;
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed yields the same sequence in each
    // run, so a failing value can be found again.
    auto next_bits = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<float> values;
    // Steps of 1/128 from -1562.5 to 1562.5 are exact as floats. They cover the axes densely,
    // while the random bit patterns that follow reach huge, tiny, infinite and NaN values.
    for (int i = -200000; i <= 200000; ++i) values.push_back(static_cast<float>(i) / 128.0f);
    for (int i = 0; i < 400000; ++i) values.push_back(std::bit_cast<float>(next_bits()));
    for (float v : values) {
        for (const Axis& a : axes) {
            // Both operands of the division are widened before subtracting, so the reference is
            // not rounded to float on the way.
            const long double px = (static_cast<long double>(v) - a.minimum) /
                                       (static_cast<long double>(a.maximum) - a.minimum) *
                                       a.span +
                                   a.origin;
            ASSERT_EQ(scale_linear(v, a.minimum, a.maximum, a.origin, a.span), direct_pixel(px))
                << v;
        }
        // The order of the operations matters: factor times value, then span, then origin. Each
        // step rounds, and a different order could move a result across a whole pixel.
        ASSERT_EQ(scale_pressure(v, 50, 460),
                  direct_pixel(0.001L * static_cast<long double>(v) * 460 + 50))
            << v;
    }
}

// The scale of the 1000 dbar axis as it was drawn before the bottom could change.
std::optional<int32_t> thousand_dbar_pixel(float pressure, int origin, int span) {
    return direct_pixel(0.001L * static_cast<long double>(pressure) * span + origin);
}

// Floats of every kind: fine steps through and beyond the axis, both edges of every
// binade, the special values and random bit patterns.
std::vector<float> pressure_sweep() {
    std::vector<float> values = {0.0f, -0.0f, NaN, -NaN, INF, -INF,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(), 99999.0f,
                                 9.9692099683868690e+36f};
    // From -312.5 to 3125 dbar in exact steps of 1/128, well past the bottom of the 1000 dbar
    // axis.
    for (int i = -40000; i <= 400000; ++i) values.push_back(static_cast<float>(i) / 128.0f);
    // 2^-149 is the smallest positive float and 2^127 the largest power of two, so the loop covers
    // subnormal and normal numbers alike. The lower neighbour of 2^-149 is zero.
    for (int e = -149; e <= 127; ++e) {
        const float power = std::ldexp(1.0f, e);
        for (float v : {power, std::nextafter(power, 0.0f), std::nextafter(power, INF)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    uint32_t state = 777;
    for (int i = 0; i < 400000; ++i) {
        state = state * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(state));
    }
    return values;
}

struct PressureAxis {
    int origin, span;
};
// The usual axis, the same one upside down, a span of one pixel where pressures between -1000 and
// 1000 truncate to 0, and a span so long that the result leaves 32 bits near 1073.7 dbar, inside
// the finely stepped part of the sweep.
const PressureAxis PRESSURE_AXES[] = {{50, 460}, {510, -460}, {0, 1}, {-1000, 2000000000}};

TEST(PressureBottom, ThousandIsTheOldScaleForEveryFloat) {
    // A bottom below 1 dbar is no axis: it is drawn as the default.
    const int32_t bottoms[] = {PLOT_PRESSURE_MAX, 1000, 0, -1, std::numeric_limits<int32_t>::min()};
    for (float v : pressure_sweep()) {
        for (const PressureAxis& a : PRESSURE_AXES) {
            const std::optional<int32_t> old = thousand_dbar_pixel(v, a.origin, a.span);
            ASSERT_EQ(scale_pressure(v, a.origin, a.span), old) << v;
            for (int32_t bottom : bottoms) {
                ASSERT_EQ(scale_pressure(v, a.origin, a.span, bottom), old) << v << " " << bottom;
            }
        }
    }
}

TEST(PressureBottom, OtherBottomsScaleByTheirReciprocal) {
    struct Case {
        int32_t bottom;
        float pressure;
        std::optional<int32_t> pixel;
    };
    // On the 50..510 axis; the bottom value lands where 1000 dbar does on the default
    // scale or one pixel lower, as 1/N rounds.
    const Case cases[] = {
        {2000, 0.0f, 50},          {2000, 1000.0f, 280},     {2000, 2000.0f, 509},
        {2000, 2004.34f, 510},     {2000, 2004.36f, 511},    {2000, -1.0f, 49},
        {2000, 1002.18f, 280},     {2000, NaN, std::nullopt}, {2000, INF, std::nullopt},
        {1500, 750.0f, 280},       {1500, 1500.0f, 510},     {1500, 2000.0f, 663},
        {3000, 1500.0f, 280},      {3000, 2012.0f, 358},     {3000, 3000.0f, 510},
        {7000, 7000.0f, 510},      {20000, 10000.0f, 280},   {20000, 20000.0f, 510},
        {20000, 20043.6f, 511},    {1, 1.0f, 510},           {1, 1.0022f, 511},
        {1, 3e37f, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_pressure(c.pressure, 50, 460, c.bottom), c.pixel)
            << c.pressure << " of " << c.bottom;
    }
    for (float v : pressure_sweep()) {
        for (int32_t bottom : {1500, 3000, 7000, 20000, 1}) {
            // The reciprocal is rounded once and then multiplied. Dividing the pressure by the
            // bottom directly would round differently and could differ by a pixel at the edges, as
            // 509 for 2000 of 2000 and 510 for 1500 of 1500 show.
            const long double factor = 1.0L / bottom;
            ASSERT_EQ(scale_pressure(v, 50, 460, bottom),
                      direct_pixel(factor * static_cast<long double>(v) * 460 + 50))
                << v << " of " << bottom;
        }
        // 1/2000 and 1/16000 are 0.001 rounded, halved and divided by 16: the doubled
        // scale is the default one at half the pressure, wherever halving is exact.
        if (v != 0 && std::fabs(v) < 0x1p-100f) continue;
        // Above 2^-100 even v / 16 stays at 2^-104 or more, far from the subnormal floats below
        // 2^-126 where a division could lose bits. NaN is not skipped above, as its comparison is
        // false; both sides then have no pixel.
        ASSERT_EQ(scale_pressure(v, 50, 460, 2000), scale_pressure(v / 2, 50, 460)) << v;
        ASSERT_EQ(scale_pressure(v, 50, 460, 16000), scale_pressure(v / 16, 50, 460)) << v;
    }
}

TEST(PressureBottom, LabelInThousandsOrTheNumber) {
    // Whole thousands are shortened with a k and other numbers are written out, so 1001 stays
    // 1001. A bottom below 1 gets the label of the default axis, not 0k.
    const std::pair<int32_t, const char*> cases[] = {
        {1000, "1k"}, {2000, "2k"},   {3000, "3k"}, {1500, "1500"}, {10000, "10k"},
        {20000, "20k"}, {999, "999"}, {1, "1"},     {1001, "1001"}, {0, "1k"},
        {-2000, "1k"},
    };
    for (const auto& [bottom, text] : cases) EXPECT_EQ(pressure_max_label(bottom), text) << bottom;
}

// The bottom label keeps its right edge 2 px left of the axis and grows to the left, one
// pixel wider than its characters, as the "0" and "1k" labels are, while it fits inside
// the box there; a longer one starts 2 px right of the axis instead. Nothing else
// changes, and the T-S diagram, which has no pressure axis, not at all.
TEST(PressureBottom, OnlyTheBottomLabelOfTheProfilePlotChanges) {
    const ProfileData d = dataset_with({});
    const std::pair<int32_t, PlotLabel> cases[] = {
        {1000, {"1k", 544, 499, 563, 517, C_BLACK, F9}},
        {2000, {"2k", 544, 499, 563, 517, C_BLACK, F9}},
        {3000, {"3k", 544, 499, 563, 517, C_BLACK, F9}},
        {20000, {"20k", 567, 499, 595, 517, C_BLACK, F9}},
        {1500, {"1500", 567, 499, 604, 517, C_BLACK, F9}},
        {12000, {"12k", 567, 499, 595, 517, C_BLACK, F9}},
        {12500, {"12500", 567, 499, 613, 517, C_BLACK, F9}},
        {99, {"99", 544, 499, 563, 517, C_BLACK, F9}},
        {999, {"999", 567, 499, 595, 517, C_BLACK, F9}},
    };
    for (const auto& [bottom, bottom_label] : cases) {
        SCOPED_TRACE(bottom);
        PlotPicture expected = frame_and_labels(PlotMode::Profiles);
        ASSERT_EQ(std::get<PlotLabel>(expected[10]).text, "1k");
        expected[10] = bottom_label;
        EXPECT_EQ(build_plot(PlotMode::Profiles, 0, d, AxisRanges{}, bottom), expected);
        EXPECT_EQ(build_plot(PlotMode::TsDiagram, 0, d, AxisRanges{}, bottom),
                  frame_and_labels(PlotMode::TsDiagram));
    }
}

// For every bottom the label lies whole within the box, beside the axis and clear of
// the frame, at one pixel more than its characters' cells.
TEST(PressureBottom, TheBottomLabelIsWholeInsideTheBoxForEveryBottom) {
    const ProfileData d = dataset_with({});
    const PlotLayout g = plot_layout(PlotMode::Profiles);
    for (int32_t bottom = 1; bottom <= MOST_PRESSURE_MAX; bottom += bottom < 1100 ? 1 : 7) {
        const PlotPicture picture = build_plot(PlotMode::Profiles, 0, d, AxisRanges{}, bottom);
        const PlotLabel& label = std::get<PlotLabel>(picture[10]);
        ASSERT_EQ(label.text, pressure_max_label(bottom));
        ASSERT_EQ(label.right - label.left, static_cast<int>(label.text.size()) * 9 + 1) << bottom;
        ASSERT_GT(label.left, g.box_left) << bottom;
        ASSERT_LT(label.right, g.box_right) << bottom;
        ASSERT_TRUE(label.right <= g.axis_left - 2 || label.left >= g.axis_left + 2) << bottom;
    }
}

TEST(PressureBottom, CurvesOfADeeperProfileReachTheNewBottom) {
    const ProfileData d = dataset_with({
        {0, 15, 35},            // y 50, x 667
        {1000, 0, 32},          // y 280, x 565
        {2000, 30, 38},         // y 509, x 770
        {2004.34f, 30, 38},     // y 510
        {2004.36f, 15, 35},     // y 511, below the axis
        {1002.18f, 15, 35},     // y 280
        {1500, 0, 32},          // y 394, x 565
    });
    PlotPicture expected = frame_and_labels(PlotMode::Profiles);
    expected[10] = PlotLabel{"2k", 544, 499, 563, 517, C_BLACK, F9};
    expected = with_lines(expected, {
        {667, 50, 565, 280, C_BLUE},
        {565, 280, 770, 509, C_BLUE},
        {770, 509, 770, 510, C_BLUE},
        {667, 280, 565, 394, C_BLUE},
        {667, 50, 565, 280, C_RED},
        {565, 280, 770, 509, C_RED},
        {770, 509, 770, 510, C_RED},
        {667, 280, 565, 394, C_RED},
    });
    EXPECT_EQ(build_plot(PlotMode::Profiles, 2, d, AxisRanges{}, 2000), expected);
    const ProfileLevels second{d.levels[PRES].get() + 7, d.levels[TEMP].get() + 7,
                               d.levels[PSAL].get() + 7, 7};
    EXPECT_EQ(build_plot(PlotMode::Profiles, second, AxisRanges{}, 2000), expected);
}

TEST(BuildPlot, FrameAndLabelsOnlyWhenNoCurveCanBeDrawn) {
    // A curve needs two neighbouring drawable levels, so one level or none leaves the bare frame.
    // So does profile 0, which selects nothing even though the data could be drawn; profiles count
    // from 1.
    const ProfileData two_levels = dataset_with({{0, 15, 35}, {100, 0, 32}});
    const ProfileData one_level = dataset_with({{0, 15, 35}});
    const ProfileData no_level = dataset_with({});
    const AxisRanges axes;
    for (PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(build_plot(mode, 0, two_levels, axes), frame_and_labels(mode));
        EXPECT_EQ(build_plot(mode, 2, one_level, axes), frame_and_labels(mode));
        EXPECT_EQ(build_plot(mode, 2, no_level, axes), frame_and_labels(mode));
    }
    // A mode that is neither plot gives an empty picture, without even the background.
    for (int mode : {0, 3, -1}) {
        EXPECT_TRUE(build_plot(static_cast<PlotMode>(mode), 2, two_levels, axes).empty()) << mode;
    }
}

// Each range label's rectangle holds its two characters whole: in the T-S diagram that
// is two 13 px cells, inside the box; in the profile plot two 9 px cells fit already.
TEST(BuildPlot, RangeLabelsHoldBothCharacters) {
    const ProfileData d = dataset_with({});
    for (PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const PlotPicture picture = build_plot(mode, 0, d, AxisRanges{});
        const auto& box = std::get<PlotRect>(picture[0]);
        // Entries 5 to 8 are the four range labels in both modes. The T-S rectangles are 26 pixels
        // wide for two 13 px cells, the profile ones 20 for two 9 px cells.
        for (size_t i = 5; i < 9; ++i) {
            const auto& label = std::get<PlotLabel>(picture[i]);
            SCOPED_TRACE(label.text);
            ASSERT_EQ(label.text.size(), 2u);
            EXPECT_GE(label.right - label.left, 2 * label.font.width);
            EXPECT_GE(label.left, box.left);
            EXPECT_LE(label.right, box.right);
            EXPECT_GE(label.top, box.top);
            EXPECT_LE(label.bottom, box.bottom);
        }
    }
}

TEST(BuildPlot, ProfilesSalinityThenTemperatureWithGapsAtBadLevels) {
    const ProfileData d = dataset_with({
        {0, 15, 35},               // 1: y 50, T 667, S 667
        {100, 0, 32},              // 2: y 96, T 565, S 565
        {500, 30, 38},             // 3: y 280, T 770, S 770
        {1000, 99999, 35},         // 4: y 509, T far out, S 667
        {1002.17f, 30.14f, 38.02f},  // 5: y 510, T 770, S 770
        {1002.18f, 15, 35},        // 6: y 511
        {260, 30.15f, 38.03f},     // 7: y 169, T 771, S 771
        {260, 7, 33.5f},           // 8: y 169, T 612, S 616
        {NaN, 7, 33.5f},           // 9
        {260, INF, 33.5f},         // 10: y 169, S 616
        {270, 7, -INF},            // 11: y 174, T 612
        {-0.5f, 7, 33.5f},         // 12: y 49
        {270, 7, 33.5f},           // 13: y 174
        {260, 7, 33.5f},           // 14: y 169
    });
    // A segment joins neighbouring levels that both lie on the axes, ends included, and a bad
    // level is not bridged. Level 4 has no usable temperature, so red stops at level 3 while blue
    // runs on to level 5. Bad pressure breaks both curves, and a bad temperature or salinity
    // breaks its own. Good points between two bad levels, such as level 8, draw nothing; levels 13
    // and 14 make the last segment of each colour.
    const PlotPicture expected = with_lines(frame_and_labels(PlotMode::Profiles), {
        {667, 50, 565, 96, C_BLUE},
        {565, 96, 770, 280, C_BLUE},
        {770, 280, 667, 509, C_BLUE},
        {667, 509, 770, 510, C_BLUE},
        {616, 174, 616, 169, C_BLUE},
        {667, 50, 565, 96, C_RED},
        {565, 96, 770, 280, C_RED},
        {612, 174, 612, 169, C_RED},
    });
    EXPECT_EQ(build_plot(PlotMode::Profiles, 2, d, AxisRanges{}), expected);
}

TEST(BuildPlot, TemperatureSalinityIgnoresPressure) {
    const ProfileData d = dataset_with({
        {99999, 30, 35},     // 1: y 32, x 667
        {99999, 0, 32},      // 2: y 240, x 565
        {99999, -0.1f, 38},  // 3: y 240, x 770
        {99999, 30.01f, 35}, // 4: y 31
        {99999, 15, 35},     // 5: y 136, x 667
        {99999, -0.15f, 35}, // 6: y 241
        {99999, 15, 35},     // 7: y 136, x 667
        {99999, 7, 33.5f},   // 8: y 191, x 616
    });
    // The pressures are far off the axis and change nothing. Level 3 is kept because 240.69 is cut
    // to 240, while levels 4 and 6 fall one pixel outside at 31 and 241. Level 5 stands alone
    // between them and draws no line.
    const PlotPicture expected = with_lines(frame_and_labels(PlotMode::TsDiagram), {
        {667, 32, 565, 240, C_BLACK},
        {565, 240, 770, 240, C_BLACK},
        {667, 136, 616, 191, C_BLACK},
    });
    EXPECT_EQ(build_plot(PlotMode::TsDiagram, 2, d, AxisRanges{}), expected);
}

namespace {

// Axes made for other variables (velmo --show): their bounds as whole numbers or shortest
// texts, their names in place of T and S, each label wide enough for its text and clear of
// the others on its row, in both plots.
TEST(BuildPlot, OtherVariablesLabelsHoldTheirTextsApart) {
    AxisRanges axes{150, 350, 0.0f, 0.004f, "DOXY", "BBP700"};
    const auto labels_of = [](PlotMode mode, const AxisRanges& ranges) {
        std::vector<PlotLabel> labels;
        for (const PlotItem& item : build_plot(mode, ProfileLevels{}, ranges))
            if (const auto* label = std::get_if<PlotLabel>(&item)) labels.push_back(*label);
        return labels;
    };
    const auto overlap = [](const PlotLabel& a, const PlotLabel& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (const PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
        const std::vector<PlotLabel> labels = labels_of(mode, axes), table = labels_of(mode, AxisRanges{});
        ASSERT_EQ(labels.size(), table.size());
        std::vector<std::string> texts;
        for (const PlotLabel& l : labels) {
            texts.push_back(l.text);
            size_t widest = 0, lines = 1, run = 0;
            for (char c : l.text) {
                run = c == '\n' ? 0 : run + 1;
                lines += c == '\n';
                widest = std::max(widest, run);
            }
            const int cell = widest <= 2 ? l.font.width : 9;
            EXPECT_GE(l.right - l.left, static_cast<int>(widest) * std::min(cell, l.font.width)) << l.text;
            EXPECT_GE(l.bottom - l.top, static_cast<int>(lines) * 16 - 16 + 18) << l.text;
            EXPECT_GE(l.left, PLOT_BOX_LEFT) << l.text;
            EXPECT_LE(l.right, PLOT_BOX_RIGHT) << l.text;
        }
        // Only the rectangles the table's labels share (over cells the font leaves blank) may meet.
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j)
                if (!overlap(table[i], table[j])) {
                    EXPECT_FALSE(overlap(labels[i], labels[j])) << "\"" << labels[i].text << "\" and \"" << labels[j].text << "\"";
                }
        const std::vector<std::string> expected =
            mode == PlotMode::Profiles
                ? std::vector<std::string>{"150", "350", " 0", "0.004", "0", "1k", "DOXY", "BBP700", "P"}
                : std::vector<std::string>{" 0", "0.004", "350", "150", "BBP700", "D\nO\nX\nY"};
        EXPECT_EQ(texts, expected);
    }
}

}  // namespace
