#include "figure/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Decimals that show every multiple of `step` exactly.
int decimals_of(double step) {
    const int places = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(places, 0, 12);
}

// The multiples of `step` between the ends, each rounded to the step's decimals so that
// 0.1 + 0.2 gives 0.3.
std::vector<double> multiples(double minimum, double maximum, double step) {
    std::vector<double> values;
    const double first = std::ceil(minimum / step - 1e-9);
    const double last = std::floor(maximum / step + 1e-9);
    for (double k = first; k <= last && values.size() < 1000; ++k) values.push_back(k * step);
    return values;
}

}  // namespace

double rounded_step(double span, int most) {
    if (!(span > 0) || !std::isfinite(span) || most < 1) return 1;
    const double rough = span / most;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;; power *= 10)
        for (double factor : {1.0, 2.0, 5.0})
            if (factor * power >= rough * (1 - 1e-9)) return factor * power;
}

AxisTicks data_axis(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
    if (low > high) std::swap(low, high);
    if (high - low < 1e-9 * std::max(1.0, std::fabs(low))) {
        // One value: a unit around it, from the ticks of its own size.
        const double half = std::max(0.5, std::fabs(low) * 0.01);
        low -= half, high += half;
    }
    AxisTicks axis;
    // The step of the data's span; the ends it rounds to can take one part more, so it
    // grows until they fit.
    axis.step = rounded_step(high - low, AXIS_MOST_TICK_STEPS);
    for (;;) {
        axis.minimum = std::floor(low / axis.step + 1e-9) * axis.step;
        axis.maximum = std::ceil(high / axis.step - 1e-9) * axis.step;
        if ((axis.maximum - axis.minimum) / axis.step <= AXIS_MOST_TICK_STEPS + 1e-9) break;
        axis.step = rounded_step(axis.step * 1.5, 1);
    }
    axis.decimals = decimals_of(axis.step);
    axis.values = multiples(axis.minimum, axis.maximum, axis.step);
    return axis;
}

AxisTicks fixed_axis(double minimum, double maximum) {
    AxisTicks axis;
    axis.minimum = minimum;
    axis.maximum = maximum;
    axis.step = rounded_step(maximum - minimum, AXIS_MOST_TICK_STEPS);
    axis.decimals = decimals_of(axis.step);
    axis.values = multiples(minimum, maximum, axis.step);
    return axis;
}

std::string tick_text(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // A tick just below zero prints as "-0.0".
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);
    return out;
}

std::string tick_label(const AxisTicks& ticks, size_t i) {
    return i < ticks.labels.size() ? ticks.labels[i] : tick_text(ticks.values[i], ticks.decimals);
}
