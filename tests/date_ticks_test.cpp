/*
 * Checks that date_axis chooses steps of days, months or years to suit the span, and that its
 * labels agree with date_text. Times are days since 1950-01-01, negative before it.
 */
#include "figure/date_ticks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "argo/calendar.h"

namespace {

// For example, 1950-01-01 gives 0 and 1949-12-31 gives -1.
double juld(int year, int month, int day) { return day_number(year, month, day) - day_number(1950, 1, 1); }

}  // namespace

TEST(DateTicks, StepsOfDaysMonthsOrYearsLabelledAsDates) {
    struct Case {
        const char* name;
        double first, last;
        std::vector<std::string> labels;
    } cases[] = {
        {"six years", juld(2005, 10, 29), juld(2011, 11, 27), {"2006", "2007", "2008", "2009", "2010", "2011"}},
        {"twenty years", juld(1999, 3, 1), juld(2019, 6, 1), {"2000", "2005", "2010", "2015"}},
        {"a year", juld(2019, 2, 10), juld(2020, 1, 20), {"2019-03", "2019-05", "2019-07", "2019-09", "2019-11", "2020-01"}},
        {"three months", juld(2019, 12, 20), juld(2020, 3, 10), {"2020-01", "2020-02", "2020-03"}},
        {"a month", juld(2020, 2, 3), juld(2020, 3, 1) + 0.5,
         {"2020-02-03", "2020-02-08", "2020-02-13", "2020-02-18", "2020-02-23", "2020-02-28"}},
        {"a few days", juld(2020, 2, 27) + 0.3, juld(2020, 3, 2) + 0.7,
         {"2020-02-28", "2020-02-29", "2020-03-01", "2020-03-02"}},
        {"before 1950", juld(1940, 1, 1), juld(1960, 12, 31), {"1940", "1945", "1950", "1955", "1960"}},
    };
    for (const Case& c : cases) {
        const AxisTicks ticks = date_axis(c.first, c.last);
        EXPECT_EQ(ticks.labels, c.labels) << c.name;
        ASSERT_EQ(ticks.values.size(), ticks.labels.size()) << c.name;
        for (size_t i = 0; i < ticks.values.size(); ++i) {
            EXPECT_GE(ticks.values[i], c.first) << c.name;
            EXPECT_LE(ticks.values[i], c.last) << c.name;
            // A label is the date cut to the step's precision, so "2006" is compared with the
            // first four characters of the tick's full date.
            EXPECT_EQ(date_text(ticks.values[i]).substr(0, c.labels[i].size()), c.labels[i]) << c.name;
            EXPECT_EQ(tick_label(ticks, i), c.labels[i]);
        }
        // The ends stay as given and are not widened to a tick: the six-year axis starts at
        // 2005-10-29, before its first tick in 2006.
        EXPECT_EQ(ticks.minimum, c.first);
        EXPECT_EQ(ticks.maximum, c.last);
    }
}

TEST(DateTicks, NoSpanGivesNoTicksAndAFillNoDate) {
    EXPECT_TRUE(date_axis(100, 100).values.empty());
    EXPECT_TRUE(date_axis(NAN, 100).values.empty());
    EXPECT_EQ(date_text(NAN), "");
    // As a day count this would fall in the year 4687, yet it must give no date.
    EXPECT_EQ(date_text(999999.0), "");
    EXPECT_EQ(date_text(juld(2005, 10, 29) + 0.58), "2005-10-29");
    // Noon on the last day of 1949: the day must be rounded down, as cutting towards zero would
    // give 1950-01-01.
    EXPECT_EQ(date_text(-0.5), "1949-12-31");
}
