#pragma once
// The viewer's calendar: Gregorian from 1600-01-01 on, Julian before, with day
// numbers equal to the Julian Day Number.

#include <cstdint>

struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    bool operator==(const CalendarDate&) const = default;
};

struct MonthDay {
    int32_t month = 0;
    int32_t day = 0;
    bool operator==(const MonthDay&) const = default;
};

int32_t days_in_month(int32_t year, int32_t month);
int32_t day_of_year(int32_t year, int32_t month, int32_t day);
int32_t day_number(int32_t year, int32_t month, int32_t day);
MonthDay month_and_day(int32_t year, int32_t day_of_year);
CalendarDate date_from_day_number(int32_t day_number);

// JULD (days since 1950-01-01) truncated toward zero to a date. A value that is not
// finite, or whose day number does not fit 32 bits, gives {0, 0, 0}.
CalendarDate date_from_juld(double juld);
