#include "argo/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The calendar as first written down: year lengths summed from 1600, and the year of a
// day number found one year at a time from 2000 or 2001. 64-bit sums, so the far
// values below do not overflow.
namespace literal {

int64_t days_in_month(int64_t year, int month) {
    if (month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 || month == 12) return 31;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    if (year < 1600) return year % 4 == 0 ? 29 : 28;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
}

int64_t day_of_year(int64_t year, int month, int64_t day) {
    for (int i = 1; i <= month - 1; ++i) day += days_in_month(year, i);
    return day;
}

int64_t year_length(int64_t year) { return day_of_year(year, 12, 31); }

int64_t day_number(int64_t year, int month, int64_t day) {
    int64_t sum = 0;
    if (year >= 1600) {
        for (int64_t j = 1600; j <= year - 1; ++j) sum += year_length(j);
        return 2305447 + sum + day_of_year(year, month, day);
    }
    for (int64_t j = year; j <= 1599; ++j) sum += year_length(j);
    return 2305457 - sum + day_of_year(year, month, day);
}

MonthDay month_and_day(int64_t year, int64_t d) {
    int month = 1;
    int64_t through = days_in_month(year, 1);
    while (through < d) through += days_in_month(year, ++month);
    return {month, static_cast<int32_t>(d - (through - days_in_month(year, month)))};
}

CalendarDate date_from_year(int64_t year, int64_t n) {
    MonthDay md = month_and_day(year, n - day_number(year, 1, 1) + 1);
    return {static_cast<int32_t>(year), md.month, md.day};
}

CalendarDate date_from_day_number(int64_t n) {
    int64_t year;
    if (n >= day_number(2001, 1, 1)) {
        year = 2001;
        while (day_number(year + 1, 1, 1) <= n) year = year + 1;
    } else {
        year = 2000;
        while (day_number(year, 1, 1) > n) year = year - 1;
    }
    return date_from_year(year, n);
}

// The same search for day numbers millions of years out: 1 January of the next year
// is carried as a running sum of year lengths instead of being summed afresh.
CalendarDate date_from_far_day_number(int64_t n) {
    int64_t year, start;
    if (n >= 2451911) {
        year = 2001;
        start = 2451911;
        while (start + year_length(year) <= n) start += year_length(year++);
    } else {
        year = 2000;
        start = 2451545;
        while (start > n) {
            --year;
            start -= year_length(year) - (year == 1599 ? 10 : 0);  // 1599 ends ten days into 1600
        }
    }
    MonthDay md = month_and_day(year, n - start + 1);
    return {static_cast<int32_t>(year), md.month, md.day};
}

}  // namespace literal

CalendarDate date(int32_t y, int32_t m, int32_t d) { return {y, m, d}; }

}  // namespace

TEST(Calendar, JuldGivesTheDateOfItsWholeDays) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double first_fitting = double(INT32_MIN) - 2433283, last_fitting = double(INT32_MAX) - 2433283;
    struct Case {
        double juld;
        CalendarDate expected;
    } cases[] = {
        {0.0, date(1950, 1, 1)},        {0.999, date(1950, 1, 1)},    {-0.5, date(1950, 1, 1)},
        {-1.0, date(1949, 12, 31)},     {-1.5, date(1949, 12, 31)},   {18262.0, date(2000, 1, 1)},
        {18262.75, date(2000, 1, 1)},   {18628.0, date(2001, 1, 1)},  {20000.0, date(2004, 10, 4)},
        {25567.0, date(2020, 1, 1)},    {999999.0, date(4687, 11, 27)},
        // Not finite, or whole days past the 32-bit day numbers: no date.
        {nan, date(0, 0, 0)},           {inf, date(0, 0, 0)},         {-inf, date(0, 0, 0)},
        {1e300, date(0, 0, 0)},         {-1e300, date(0, 0, 0)},
        {last_fitting + 1.0, date(0, 0, 0)},  {first_fitting - 1.0, date(0, 0, 0)},
        {last_fitting + 0.9, date_from_day_number(INT32_MAX)},
        {first_fitting - 0.9, date_from_day_number(INT32_MIN)},
    };
    for (const Case& c : cases) EXPECT_EQ(date_from_juld(c.juld), c.expected) << "JULD " << c.juld;
}

TEST(Calendar, FebruaryFollowsTheJulianRuleBefore1600AndTheGregorianFrom1600) {
    struct Case {
        int32_t year, february;
    } cases[] = {{2000, 29}, {1996, 29}, {1600, 29}, {1500, 29}, {100, 29}, {0, 29}, {-4, 29},
                 {1900, 28}, {1700, 28}, {1999, 28}, {1599, 28}, {-1, 28},  {-5, 28}};
    for (const Case& c : cases) {
        EXPECT_EQ(days_in_month(c.year, 2), c.february) << c.year;
        EXPECT_EQ(day_of_year(c.year, 12, 31), 337 + c.february) << c.year;
    }
}

TEST(Calendar, FixedPointsAndTheSeamOfTheTwoCalendars) {
    EXPECT_EQ(day_number(1600, 1, 1), 2305448);
    EXPECT_EQ(day_number(1950, 1, 1), 2433283);
    EXPECT_EQ(day_number(2000, 1, 1), 2451545);
    EXPECT_EQ(day_number(2001, 1, 1), 2451911);
    EXPECT_EQ(day_number(1599, 12, 31), 2305457);
    EXPECT_EQ(day_number(1599, 12, 22), 2305448);
    // The ten shared day numbers always give the 1600 dates.
    EXPECT_EQ(date_from_day_number(2305447), date(1599, 12, 21));
    for (int32_t d = 1; d <= 10; ++d) EXPECT_EQ(date_from_day_number(2305447 + d), date(1600, 1, d));
    EXPECT_EQ(date_from_day_number(2305458), date(1600, 1, 11));
    EXPECT_EQ(month_and_day(2000, 60), (MonthDay{2, 29}));
    EXPECT_EQ(month_and_day(1999, 60), (MonthDay{3, 1}));
    EXPECT_EQ(month_and_day(2000, 366), (MonthDay{12, 31}));
}

TEST(Calendar, SameResultsAsTheLiteralCalendarOnEveryDayFromYearMinus4800To9999) {
    constexpr int64_t first_year = -4800, last_year = 9999;
    // Year lengths once, then every year start by the literal sum from 1600.
    std::vector<int64_t> length(last_year + 2 - first_year), start(last_year + 3 - first_year);
    for (int64_t y = first_year; y <= last_year + 1; ++y) length[y - first_year] = literal::year_length(y);
    auto len = [&](int64_t y) { return length[y - first_year]; };
    for (int64_t y = first_year; y <= last_year + 2; ++y) {
        int64_t sum = 0;
        if (y >= 1600) {
            for (int64_t j = 1600; j <= y - 1; ++j) sum += len(j);
            start[y - first_year] = 2305447 + sum + 1;
        } else {
            for (int64_t j = y; j <= 1599; ++j) sum += len(j);
            start[y - first_year] = 2305457 - sum + 1;
        }
    }
    auto jan1 = [&](int64_t y) { return start[y - first_year]; };

    // Plain comparisons in the loops: millions of assertion macros would dominate the run.
    int64_t dates_compared = 0;
    for (int64_t y = first_year; y <= last_year; ++y) {
        for (int m = 1; m <= 12; ++m) {
            ASSERT_EQ(days_in_month(int32_t(y), m), literal::days_in_month(y, m)) << y << "-" << m;
            for (int64_t d = 1; d <= literal::days_in_month(y, m); ++d) {
                const int64_t doy = literal::day_of_year(y, m, d);
                if (day_of_year(int32_t(y), m, int32_t(d)) != doy ||
                    day_number(int32_t(y), m, int32_t(d)) != jan1(y) - 1 + doy ||
                    !(month_and_day(int32_t(y), int32_t(doy)) == literal::month_and_day(y, doy))) {
                    FAIL() << "date " << y << "-" << m << "-" << d;
                }
                ++dates_compared;
            }
        }
    }

    // The literal year search, replayed over ascending (from 2001) and descending (from
    // 2000) day numbers. Each search resumes where the previous one stopped: the years
    // it would step over first were all stepped over, for the same test, by the
    // previous day number already.
    int64_t day_numbers_compared = 0;
    auto same = [&](int64_t n, int64_t year) {
        ++day_numbers_compared;
        const MonthDay md = literal::month_and_day(year, n - jan1(year) + 1);
        return date_from_day_number(int32_t(n)) == CalendarDate{int32_t(year), md.month, md.day};
    };
    int64_t year = 2001;
    for (int64_t n = 2451911; n < jan1(last_year + 1); ++n) {
        while (jan1(year + 1) <= n) ++year;
        if (!same(n, year)) FAIL() << "day number " << n;
    }
    year = 2000;
    for (int64_t n = 2451910; n >= jan1(first_year); --n) {
        while (jan1(year) > n) --year;
        if (!same(n, year)) FAIL() << "day number " << n;
    }
    EXPECT_EQ(day_numbers_compared, jan1(last_year + 1) - jan1(first_year));
    EXPECT_EQ(day_numbers_compared, dates_compared - 10);  // Julian 1599-12-22..31 share their numbers
    std::printf("compared %lld day numbers and %lld dates\n", static_cast<long long>(day_numbers_compared),
                static_cast<long long>(dates_compared));
}

TEST(Calendar, SameResultsAsTheLiteralSearchOnFarDayNumbers) {
    // Searched afresh, each year start summed from 1600 as first written down.
    for (int64_t n : {int64_t{3433282} /* JULD 999999 */, int64_t{1433284} /* JULD -999999 */,
                      int64_t{2305447}, int64_t{2305448}, int64_t{2451910}, int64_t{2451911}})
        EXPECT_EQ(date_from_day_number(int32_t(n)), literal::date_from_day_number(n)) << n;
    for (int64_t n : {int64_t{INT32_MAX}, int64_t{INT32_MIN}, int64_t{100000000}, int64_t{-100000000},
                      int64_t{0}, int64_t{-1}})
        EXPECT_EQ(date_from_day_number(int32_t(n)), literal::date_from_far_day_number(n)) << n;
    EXPECT_EQ(literal::date_from_far_day_number(3433282), literal::date_from_day_number(3433282));
    EXPECT_EQ(literal::date_from_far_day_number(1433284), literal::date_from_day_number(1433284));
    EXPECT_EQ(literal::date_from_far_day_number(2305447), literal::date_from_day_number(2305447));
}
