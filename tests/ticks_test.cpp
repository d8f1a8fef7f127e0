#include "figure/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const AxisTicks& axis) {
    std::vector<std::string> out;
    for (double v : axis.values) out.push_back(tick_text(v, axis.decimals));
    return out;
}

// The data's extremes give rounded ends just outside them and ticks of 1, 2 or 5 x 10^k:
// sub-zero Arctic water, fresh surface water of 31.8, a salinity correction's few
// hundredths, a deep pressure axis.
TEST(Ticks, DataAxesEndOnRoundedTicksOutsideTheData) {
    const struct {
        double low, high;
        double minimum, maximum, step;
        std::vector<std::string> ticks;
    } cases[] = {
        {-1.56, 5.2, -2, 6, 2, {"-2", "0", "2", "4", "6"}},
        {31.8, 35.2, 31, 36, 1, {"31", "32", "33", "34", "35", "36"}},
        {34.95, 35.02, 34.94, 35.02, 0.02, {"34.94", "34.96", "34.98", "35.00", "35.02"}},
        {0, 1463, 0, 1500, 500, {"0", "500", "1000", "1500"}},
        {-0.05, -0.01, -0.05, -0.01, 0.01, {"-0.05", "-0.04", "-0.03", "-0.02", "-0.01"}},
        // The ends of the first step (0..7) take seven parts: the step grows.
        {0.1, 6.05, 0, 8, 2, {"0", "2", "4", "6", "8"}},
        // One value: a unit around it.
        {12, 12, 11.4, 12.6, 0.2, {"11.4", "11.6", "11.8", "12.0", "12.2", "12.4", "12.6"}},
        // No data.
        {NAN, NAN, 0, 1, 0.2, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        const AxisTicks axis = data_axis(c.low, c.high);
        EXPECT_NEAR(axis.minimum, c.minimum, 1e-9);
        EXPECT_NEAR(axis.maximum, c.maximum, 1e-9);
        EXPECT_NEAR(axis.step, c.step, 1e-12);
        EXPECT_EQ(texts(axis), c.ticks);
    }
}

// Over a sweep of spans and offsets: the data inside the ends, at most six parts, the
// ends multiples of the step, and the step 1, 2 or 5 times a power of ten.
TEST(Ticks, EveryDataAxisHoldsItsDataInAtMostSixParts) {
    for (double low = -40; low < 40; low += 1.37) {
        for (double span = 1e-4; span < 5e4; span *= 1.9) {
            const AxisTicks axis = data_axis(low, low + span);
            ASSERT_LE(axis.minimum, low + 1e-9 * std::fabs(low)) << low << " " << span;
            ASSERT_GE(axis.maximum, low + span - 1e-9 * std::fabs(low + span)) << low << " " << span;
            const double parts = (axis.maximum - axis.minimum) / axis.step;
            ASSERT_LE(parts, AXIS_MOST_TICK_STEPS + 1e-6);
            ASSERT_NEAR(parts, std::round(parts), 1e-6);
            const double mantissa = axis.step / std::pow(10, std::floor(std::log10(axis.step) + 1e-9));
            ASSERT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                        std::fabs(mantissa - 5) < 1e-6)
                << axis.step;
            ASSERT_EQ(axis.values.size(), static_cast<size_t>(std::lround(parts)) + 1);
        }
    }
}

// --range: the ends as given, ticked at the rounded step's multiples between them.
TEST(Ticks, FixedAxesKeepTheirEnds) {
    const AxisTicks temp = fixed_axis(-2, 12);
    EXPECT_EQ(temp.minimum, -2);
    EXPECT_EQ(temp.maximum, 12);
    EXPECT_EQ(texts(temp), (std::vector<std::string>{"0", "5", "10"}));
    const AxisTicks salinity = fixed_axis(34.9, 35.1);
    EXPECT_EQ(texts(salinity), (std::vector<std::string>{"34.90", "34.95", "35.00", "35.05", "35.10"}));
    const AxisTicks pressure = fixed_axis(0, 2000);
    EXPECT_EQ(texts(pressure), (std::vector<std::string>{"0", "500", "1000", "1500", "2000"}));
}

TEST(Ticks, TextsNeverShowMinusZero) {
    EXPECT_EQ(tick_text(-1e-12, 0), "0");
    EXPECT_EQ(tick_text(-0.0001, 2), "0.00");
    EXPECT_EQ(tick_text(-0.25, 2), "-0.25");
    EXPECT_EQ(tick_text(0.1 + 0.2, 1), "0.3");
}

}  // namespace
