#include "figure/isopycnals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "seawater/teos10.h"

namespace {

// Without --isopycnal-step the step is the rounded one giving at most ten parts.
TEST(Isopycnals, TheStepIsChosenFromTheRange) {
    const struct {
        SigmaRange range;
        double step;
    } cases[] = {
        {{25.6, 28.0}, 0.5}, {{26.9, 27.8}, 0.1}, {{20.0, 28.0}, 1}, {{-3, 30}, 5}, {{27.70, 27.75}, 0.005},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(chosen_isopycnal_step(c.range), c.step) << c.range.low;
}

// The multiples of the step inside the range, each printed as itself; none for a step
// that would draw more than ISOPYCNAL_MOST lines.
TEST(Isopycnals, LevelsAreTheStepsMultiplesInsideTheRange) {
    const std::vector<double> half = isopycnal_levels({25.6, 28.0}, 0.5);
    ASSERT_EQ(half.size(), 5u) << "28.0 on the range's end too";
    for (size_t i = 0; i < half.size(); ++i) EXPECT_NEAR(half[i], 26.0 + 0.5 * i, 1e-12);
    const std::vector<double> tenth = isopycnal_levels({26.95, 27.32}, 0.1);
    ASSERT_EQ(tenth.size(), 4u);
    EXPECT_NEAR(tenth[0], 27.0, 1e-12);
    EXPECT_NEAR(tenth[3], 27.3, 1e-12);
    EXPECT_EQ(isopycnal_levels({26.0, 27.0}, 1).size(), 2u) << "both ends on the step";
    EXPECT_TRUE(isopycnal_levels({20, 28}, 0.01).empty());
    EXPECT_FALSE(isopycnal_step_fits({20, 28}, 0.01));
    EXPECT_TRUE(isopycnal_step_fits({20, 28}, 0.05));
    EXPECT_TRUE(isopycnal_levels({20, 28}, 0).empty());
    EXPECT_TRUE(isopycnal_levels({20, 28}, -1).empty());
}

// The range of a box holds the σ0 of every point in it; for salty water warmer than its
// temperature of maximum density, that is from the warm fresh corner to the cold salty one.
TEST(Isopycnals, TheRangeSpansTheBoxsCorners) {
    const SigmaRange range = sigma0_range(34.0, 35.0, 2.0, 14.0);
    EXPECT_NEAR(range.low, sigma0_from_sp_pt(34.0, 14.0), 1e-9);
    EXPECT_NEAR(range.high, sigma0_from_sp_pt(35.0, 2.0), 1e-9);
    // Fresh water is densest near 4 °C, inside the box rather than at its edge.
    const SigmaRange fresh = sigma0_range(0.0, 1.0, 0.0, 8.0);
    EXPECT_NEAR(fresh.high, sigma0_from_sp_pt(1.0, 4.0), 0.01);
    EXPECT_GT(fresh.high, sigma0_from_sp_pt(1.0, 0.0));
}

// Each point of an isopycnal has its σ0, and the runs climb through the box's temperatures.
TEST(Isopycnals, EveryPointOfALineHasItsDensity) {
    for (double level : {26.0, 27.0, 27.5}) {
        const auto runs = isopycnal_runs(level, 34.0, 35.0, 2.0, 14.0);
        ASSERT_FALSE(runs.empty()) << level;
        double last = -INFINITY;
        size_t points = 0;
        for (const auto& run : runs) {
            for (const SaltTemperature& p : run) {
                EXPECT_NEAR(sigma0_from_sp_pt(p.sp, p.theta), level, 1e-6);
                EXPECT_GT(p.theta, last);
                EXPECT_GE(p.theta, 2.0);
                EXPECT_LE(p.theta, 14.0);
                last = p.theta;
                ++points;
            }
        }
        EXPECT_GT(points, 10u);
    }
    // One far from the box has no points near it.
    EXPECT_TRUE(isopycnal_runs(10.0, 34.0, 35.0, 2.0, 14.0).empty());
}

}  // namespace
