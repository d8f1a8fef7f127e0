/*
 * Places date ticks on a time axis and writes days since 1950 as dates. date_axis tries the steps
 * from finest to coarsest; ticks_of lists the ticks of one step but gives up one past the limit,
 * which is how date_axis sees that the step is too fine. The labels follow the unit of the step
 * taken.
 */
#include "figure/date_ticks.h"

#include <cmath>
#include <cstdio>

#include "argo/calendar.h"

namespace {

const int32_t DAY_1950 = day_number(1950, 1, 1);

double juld_of(int32_t year, int32_t month, int32_t day) { return day_number(year, month, day) - DAY_1950; }

enum class Unit { Day, Month, Year };
struct Step {
    Unit unit;
    int count;
};
constexpr Step STEPS[] = {{Unit::Day, 1},   {Unit::Day, 2},    {Unit::Day, 5},    {Unit::Day, 10},
                          {Unit::Month, 1}, {Unit::Month, 2},  {Unit::Month, 3},  {Unit::Month, 6},
                          {Unit::Year, 1},  {Unit::Year, 2},   {Unit::Year, 5},   {Unit::Year, 10},
                          {Unit::Year, 20}, {Unit::Year, 50},  {Unit::Year, 100}};

std::string label_of(double juld, Unit unit) {
    const CalendarDate d = date_from_juld(juld);
    char text[24];
    if (unit == Unit::Year) std::snprintf(text, sizeof text, "%04d", static_cast<int>(d.year));
    else if (unit == Unit::Month) std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(d.year), static_cast<int>(d.month));
    else std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day));
    return text;
}

// The ticks of `step` within first..last, stopping once there are more than `most`.
std::vector<double> ticks_of(double first, double last, Step step, size_t most) {
    std::vector<double> values;
    if (step.unit == Unit::Day) {
        // Multiples of the step counted from JULD 0, not from a month's start: from 3.2 by 5 days,
        // ceil(0.64) = 1 puts the first tick at 5.
        for (double k = std::ceil(first / step.count); k * step.count <= last && values.size() <= most; ++k)
            values.push_back(k * step.count);
        return values;
    }
    const CalendarDate start = date_from_juld(std::floor(first));
    int32_t year = start.year, month = step.unit == Unit::Year ? 1 : start.month;
    // Back to a multiple of the step: 2019 by 5 years starts at 2015, August by 3 months at July.
    // The second remainder keeps the shift from going negative in negative years.
    if (step.unit == Unit::Year) year -= ((year % step.count) + step.count) % step.count;
    else month -= (month - 1) % step.count;
    while (values.size() <= most) {
        const double at = juld_of(year, month, 1);
        if (at > last) break;
        // The start was rounded back and may lie before the range.
        if (at >= first) values.push_back(at);
        if (step.unit == Unit::Year) year += step.count;
        else if ((month += step.count) > 12) month -= 12, ++year;
    }
    return values;
}

}  // namespace

AxisTicks date_axis(double first, double last) {
    AxisTicks axis;
    axis.minimum = first;
    axis.maximum = last;
    axis.decimals = 0;
    if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) || std::fabs(last) > 3e6 ||
        std::fabs(first) > 3e6)
        return axis;
    const size_t most = AXIS_MOST_TICK_STEPS + 1;
    for (const Step& step : STEPS) {
        std::vector<double> values = ticks_of(first, last, step, most);
        if (values.size() > most) continue;
        // Months and years vary in length, so their step is a mean in days.
        axis.step = step.unit == Unit::Day ? step.count : step.unit == Unit::Month ? 30.44 * step.count : 365.25 * step.count;
        for (double v : values) axis.labels.push_back(label_of(v, step.unit));
        axis.values = std::move(values);
        return axis;
    }
    // Even steps of a century gave too many ticks: the axis keeps its range and has none.
    return axis;
}

std::string date_text(double juld) {
    constexpr double JULD_FILL = 999999.0;
    if (!std::isfinite(juld) || std::fabs(juld) >= JULD_FILL) return {};
    const CalendarDate d = date_from_juld(std::floor(juld));
    // Years outside 0 to 9999 do not fit the four-digit form.
    if (d.year < 0 || d.year > 9999 || d.month == 0) return {};
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day));
    return text;
}
