#include "argo/calendar.h"

#include <algorithm>
#include <cmath>

// Year starts come from a closed form instead of summing year lengths, and the year of
// a day number from an estimate corrected by a step or two; the results are those of
// summing and stepping one year at a time. Sums run in 64 bits, so no year of the
// 32-bit range overflows on the way.

namespace {

constexpr int64_t GREGORIAN_START = 2305447;  // day number of 1600-01-01, minus one
constexpr int64_t JULIAN_END = 2305457;       // day number of 1599-12-31 (Julian)
constexpr int32_t JULD_BASE = 2433283;        // day number of 1950-01-01

constexpr int32_t DAYS_BEFORE_MONTH[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr bool is_leap(int64_t year) {
    if (year < 1600) return year % 4 == 0;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int64_t gregorian_leaps_through(int64_t year) {  // year >= 1599
    return year / 4 - year / 100 + year / 400;
}

// Day number of 1 January of `year`, minus one.
constexpr int64_t year_start(int64_t year) {
    if (year >= 1600)
        return GREGORIAN_START + 365 * (year - 1600) +
               (gregorian_leaps_through(year - 1) - gregorian_leaps_through(1599));
    // Multiples of 4 from year to 1599: 399 - floor((year - 1) / 4).
    return JULIAN_END - 365 * (1600 - year) - (399 - floor_div(year - 1, 4));
}

constexpr int32_t days_before_month(int64_t year, int32_t month) {
    if (month < 1) return 0;
    if (month > 13) month = 13;
    return DAYS_BEFORE_MONTH[month - 1] + (month > 2 && is_leap(year) ? 1 : 0);
}

// Loading converts the JULD of every profile, up to 9999 of them, so the years of Argo
// and well beyond are looked up: their starts, and the month of each day of a common and
// of a leap year. Both tables are made at compile time by the rules above.
constexpr int64_t TABLE_FIRST_YEAR = 1900, TABLE_YEARS = 300;
struct CalendarTables {
    int32_t year_start[TABLE_YEARS + 1] = {};  // of TABLE_FIRST_YEAR + k
    int8_t month_of_day[2][367] = {};          // [leap][day of year]
};
constexpr CalendarTables make_tables() {
    CalendarTables t;
    for (int64_t k = 0; k <= TABLE_YEARS; ++k)
        t.year_start[k] = static_cast<int32_t>(year_start(TABLE_FIRST_YEAR + k));
    for (int leap = 0; leap < 2; ++leap) {
        const int64_t year = leap ? 2000 : 2001;
        int32_t month = 1;
        for (int32_t day = 1; day <= 366; ++day) {
            while (month < 12 && days_before_month(year, month + 1) < day) ++month;
            t.month_of_day[leap][day] = static_cast<int8_t>(month);
        }
    }
    return t;
}
constexpr CalendarTables TABLES = make_tables();

}  // namespace

int32_t days_in_month(int32_t year, int32_t month) {
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        case 4: case 6: case 9: case 11: return 30;
        case 2: return is_leap(year) ? 29 : 28;
        default: return 0;  // no caller passes another month
    }
}

int32_t day_of_year(int32_t year, int32_t month, int32_t day) {
    return static_cast<int32_t>(int64_t{day} + days_before_month(year, month));
}

int32_t day_number(int32_t year, int32_t month, int32_t day) {
    return static_cast<int32_t>(year_start(year) + days_before_month(year, month) + day);
}

MonthDay month_and_day(int32_t year, int32_t day_of_year) {
    int32_t month = 1;
    while (month < 12 && days_before_month(year, month + 1) < day_of_year) ++month;
    return {month, day_of_year - days_before_month(year, month)};
}

CalendarDate date_from_day_number(int32_t day_number) {
    const int64_t n = day_number;
    if (n > TABLES.year_start[0] && n <= TABLES.year_start[TABLE_YEARS]) {
        int64_t k = std::min(floor_div((n - TABLES.year_start[0] - 1) * 400, 146097),
                             TABLE_YEARS - 1);
        while (TABLES.year_start[k] >= n) --k;
        while (TABLES.year_start[k + 1] < n) ++k;
        const int32_t year = static_cast<int32_t>(TABLE_FIRST_YEAR + k);
        const int32_t day = static_cast<int32_t>(n - TABLES.year_start[k]);
        const int32_t month = TABLES.month_of_day[is_leap(year) ? 1 : 0][day];
        return {year, month, day - days_before_month(year, month)};
    }
    // Estimate within a year or two, from the mean year of each calendar.
    int64_t year = n > GREGORIAN_START ? 1600 + floor_div((n - GREGORIAN_START - 1) * 400, 146097)
                                       : 1599 - floor_div((JULIAN_END - n) * 4, 1461);
    // The latest year whose 1 January does not lie after n; year starts strictly increase.
    while (year_start(year) >= n) --year;
    while (year_start(year + 1) < n) ++year;
    const int32_t y = static_cast<int32_t>(year);
    MonthDay md = month_and_day(y, static_cast<int32_t>(n - year_start(year)));
    return {y, md.month, md.day};
}

CalendarDate date_from_juld(double juld) {
    if (!std::isfinite(juld)) return {};
    const double whole = std::trunc(juld);
    if (whole < double(INT32_MIN) - JULD_BASE || whole > double(INT32_MAX) - JULD_BASE) return {};
    return date_from_day_number(static_cast<int32_t>(static_cast<int64_t>(whole) + JULD_BASE));
}
