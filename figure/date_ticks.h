#pragma once
// A time axis: ticks at the starts of whole days, months or years, labelled as dates.

#include <string>

#include "figure/ticks.h"

// An axis from exactly `first` to `last` (JULD, days since 1950-01-01), ticked at the
// first step of 1, 2, 5 or 10 days, 1, 2, 3 or 6 months, or 1, 2, 5, 10, 20, 50 or 100
// years that puts at most AXIS_MOST_TICK_STEPS + 1 ticks between them, labelled
// "2019-03-04", "2019-03" or "2019".
AxisTicks date_axis(double first, double last);

// JULD as "2019-03-04"; empty for NaN or Argo's fill (999999) and beyond.
std::string date_text(double juld);
