#include "text/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string fixed(double value, int width, int decimals, bool plus_sign) {
    std::string out = "<";  // appends, never replaces
    append_fixed(out, value, width, decimals, plus_sign);
    return out.substr(1);
}

struct FixedCase {
    double value;
    int width;
    int decimals;
    bool plus_sign;
    std::string expected;
};

TEST(NumberFormat, FixedPointRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string dbl_max_digits = "1797693134862315708" + std::string(290, '0');
    const FixedCase cases[] = {
        // ties to even on the exact binary value
        {0.0625, 7, 3, true, " +0.062"},
        {0.1875, 7, 3, true, " +0.188"},
        {0.25, 6, 1, false, "   0.2"},
        {0.75, 6, 1, false, "   0.8"},
        {2.5, 3, 0, false, "  2"},
        {0.0005, 6, 3, false, " 0.001"},  // the stored value lies just above the tie
        {static_cast<double>(0.1f), 6, 1, false, "   0.1"},
        // the sign of the value before rounding
        {-0.0001, 7, 3, true, " -0.000"},
        {-0.0, 7, 3, true, " -0.000"},
        {-0.0, 6, 3, false, "-0.000"},
        {0.0, 7, 3, true, " +0.000"},
        {-4.9e-324, 7, 3, true, " -0.000"},
        {-5.5, 7, 3, true, " -5.500"},
        {5.25, 7, 3, true, " +5.250"},
        {137.125, 8, 3, true, "+137.125"},
        {-10.25, 6, 3, false, "-10.250"},
        // wider numbers written whole
        {99999, 7, 3, true, "+99999.000"},
        {99999, 6, 3, false, "99999.000"},
        {99999, 6, 1, false, "99999.0"},
        {10000.5, 6, 1, false, "10000.5"},
        {123456789012.0, 6, 3, false, "123456789012.000"},
        // the 19-significant-digit rule, including a carry through two 9s
        {static_cast<double>(1e20f), 7, 3, true, "+100000002004087734300.000"},
        {1e20, 7, 3, true, "+100000000000000000000.000"},
        {-static_cast<double>(1e20f), 6, 1, false, "-100000002004087734300.0"},
        {1.2968106020774835e+20, 6, 1, false, "129681060207748350000.0"},  // ...349952
        {DBL_MAX, 6, 1, false, dbl_max_digits + ".0"},
        {0.1, 1, 25, false, "0.1000000000000000056000000"},  // exact ...55511151231257827
        // not a number: the sign bit, the "+" flag and the width, no decimals
        {nan, 7, 3, true, "   +nan"},
        {-nan, 7, 3, true, "   -nan"},
        {nan, 6, 1, false, "   nan"},
        {inf, 7, 3, true, "   +inf"},
        {-inf, 8, 3, true, "    -inf"},
        {inf, 6, 3, false, "   inf"},
        {-inf, 2, 3, false, "-inf"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(fixed(c.value, c.width, c.decimals, c.plus_sign), c.expected)
            << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
}

struct IntegerCase {
    int32_t value;
    int width;
    std::string zero_padded;
    std::string space_padded;
};

TEST(NumberFormat, IntegerRules) {
    const IntegerCase cases[] = {
        {12, 4, "0012", "  12"},
        {-12, 7, "-000012", "    -12"},
        {0, 3, "000", "  0"},
        {12345, 4, "12345", "12345"},
        {12345678, 7, "12345678", "12345678"},
        {INT_MIN, 7, "-2147483648", "-2147483648"},
        {INT_MAX, 2, "2147483647", "2147483647"},
    };
    for (const IntegerCase& c : cases) {
        std::string zero, space;
        append_zero_padded(zero, c.value, c.width);
        append_space_padded(space, c.value, c.width);
        EXPECT_EQ(zero, c.zero_padded) << c.value;
        EXPECT_EQ(space, c.space_padded) << c.value;
    }
}

// The rules applied by hand to glibc's exact expansion: the last digit kept is the last
// decimal or the 19th significant digit, whichever comes first, rounded half to even.
std::string rule_oracle(double value, int width, int decimals, bool plus_sign) {
    static char exact[1500];
    std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(value));  // every digit of a double
    std::string digits = exact;
    size_t point = digits.find('.');
    digits.erase(point, 1);
    size_t first_nonzero = digits.find_first_not_of('0');
    size_t keep = point + decimals - 1;
    if (first_nonzero != std::string::npos && first_nonzero + 18 < keep) keep = first_nonzero + 18;
    std::string rest = digits.substr(keep + 1);
    bool above_half = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    bool tie = rest[0] == '5' && !above_half;
    bool round_up = above_half || (tie && (digits[keep] - '0') % 2 == 1);
    digits.resize(keep + 1);
    for (size_t i = keep + 1; round_up && i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            round_up = false;
        }
    }
    // Appends only: GCC 12 warns falsely (-Wrestrict) on inserting a literal at the front.
    if (round_up) {
        digits = std::string(1, '1') + digits;
        ++point;
    }
    digits.resize(point + decimals, '0');
    std::string text = std::signbit(value) ? "-" : plus_sign ? "+" : "";
    text.append(digits, 0, point);
    if (decimals > 0) text.append(1, '.').append(digits, point);
    if (text.size() < static_cast<size_t>(width)) text.insert(0, width - text.size(), ' ');
    return text;
}

// The formatter computes most digits itself; over a wide spread of values it must agree with
// the rules worked out digit by digit.
TEST(NumberFormat, AgreesWithGlibcOverAWideSpreadOfValues) {
    std::mt19937_64 random(20261221);
    const int decimals_choices[] = {0, 1, 3, 6, 9, 12};
    int checked = 0;
    for (int i = 0; i < 100000; ++i) {
        double value;
        switch (i % 4) {
        case 0: {  // any finite float, as the level and header arrays hold
            uint32_t bits = static_cast<uint32_t>(random());
            float f;
            std::memcpy(&f, &bits, sizeof f);
            value = f;
            break;
        }
        case 1: {  // any finite double
            uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 2:  // exact ties and near-ties: small multiples of 2^-k
            value = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) /
                    std::ldexp(1.0, static_cast<int>(random() % 12));
            break;
        default:  // ordinary magnitudes
            value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 100) - 80);
            if (random() & 1) value = -value;
        }
        if (!std::isfinite(value)) continue;
        int decimals = decimals_choices[random() % 6];
        int width = static_cast<int>(random() % 12);
        bool plus_sign = random() & 1;
        ASSERT_EQ(fixed(value, width, decimals, plus_sign),
                  rule_oracle(value, width, decimals, plus_sign))
            << "value " << value << " decimals " << decimals;
        ++checked;
    }
    EXPECT_GT(checked, 85000);
}

// The pane's fitted form for a variable without a format of its own: the most significant
// digits, 6 down to 1, whose %g text fits the column, right-aligned; and the CSV's shortest
// text that reads back as the same float or double.
TEST(NumberFormat, FittedAndShortestForms) {
    struct Fitted {
        double value;
        int width;
        const char* expected;
    } fitted[] = {
        {0.02219524, 6, "0.0222"}, {123.456, 6, "123.46"}, {-0.35, 6, " -0.35"}, {99999.0, 6, " 99999"},
        {12345678.0, 6, " 1e+07"}, {-12345678.0, 6, "-1e+07"}, {0.00012345, 6, "0.0001"}, {1.0, 6, "     1"},
        {0.0, 6, "     0"}, {-1.25e-12, 6, "-1e-12"}, {123456789012.0, 4, "1e+11"},  // none fits: one digit
    };
    for (const Fitted& f : fitted) {
        std::string out = "<";
        append_fitted(out, f.value, f.width);
        EXPECT_EQ(out.substr(1), f.expected) << f.value;
        const std::string g = out.substr(1);
        const size_t start = g.find_first_not_of(' ');
        ASSERT_NE(start, std::string::npos);
        EXPECT_NEAR(std::stod(g.substr(start)), f.value, std::fabs(f.value) * 0.5 + 1e-300) << "the same number";
    }
    for (float value : {0.1f, 1.0f / 3.0f, 1e-30f, 99999.0f, -0.0f, 0.004f}) {
        std::string out;
        append_shortest(out, value);
        EXPECT_EQ(std::strtof(out.c_str(), nullptr), value) << out;
        EXPECT_LE(out.size(), 13u);
    }
    std::string third;
    append_shortest(third, 1.0 / 3.0);
    EXPECT_EQ(std::strtod(third.c_str(), nullptr), 1.0 / 3.0);
    std::string pane, csv;
    append_formatted(pane, 0.25f, FITTED_PANE_FORMAT, FormatUse::Pane);
    append_formatted(csv, 0.25f, SHORTEST_FORMAT, FormatUse::Csv);
    EXPECT_EQ(pane, "  0.25");
    EXPECT_EQ(csv, "0.25");
}

}  // namespace
