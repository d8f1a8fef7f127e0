#pragma once
// An axis's range and ticks: rounded steps of 1, 2 or 5 times a power of ten.

#include <string>
#include <vector>

struct AxisTicks {
    double minimum = 0, maximum = 1;  // the axis's ends
    double step = 0.2;                // between ticks
    int decimals = 1;                 // of each tick's text
    std::vector<double> values;       // from the lowest to the highest, within the ends
    std::vector<std::string> labels;  // each value's text where not a number (dates); else empty
};

// The text of tick i: its label, or its value with the axis's decimals.
std::string tick_label(const AxisTicks& ticks, size_t i);

// The smallest step of 1, 2 or 5 x 10^k that divides `span` into at most `most` parts.
double rounded_step(double span, int most);

// An axis holding `low`..`high` (the data's extremes): the ends are the multiples of the
// rounded step (at most AXIS_MOST_TICK_STEPS parts) just outside them. A single value,
// or none (NaN), gets a unit around it (0..1).
inline constexpr int AXIS_MOST_TICK_STEPS = 6;
AxisTicks data_axis(double low, double high);

// An axis from exactly `minimum` to `maximum` (--range), ticked at the multiples of the
// rounded step that lie between them.
AxisTicks fixed_axis(double minimum, double maximum);

// A tick's text with the axis's decimals, "-0" written "0".
std::string tick_text(double value, int decimals);
