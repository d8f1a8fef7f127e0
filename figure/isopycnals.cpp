/*
 * Works out the density contours behind a T-S diagram. The range found over the plotted box feeds
 * the choice of step, the step and range give the levels, and each level is then traced as runs of
 * points. An unusable step ends in an empty list of levels.
 */
#include "figure/isopycnals.h"

#include <algorithm>
#include <cmath>

#include "figure/ticks.h"
#include "seawater/teos10.h"

SigmaRange sigma0_range(double sp_low, double sp_high, double theta_low, double theta_high) {
    constexpr int steps = 16;
    SigmaRange range{INFINITY, -INFINITY};
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            const double sp = sp_low + (sp_high - sp_low) * i / steps;
            const double theta = theta_low + (theta_high - theta_low) * j / steps;
            // Salinity below zero is computed as zero, so a box whose margin reaches below fresh
            // water still gives densities there.
            const double sigma = sigma0_from_sp_pt(std::max(sp, 0.0), theta);
            if (!std::isfinite(sigma)) continue;
            range.low = std::min(range.low, sigma), range.high = std::max(range.high, sigma);
        }
    }
    // With no finite density low stays above high, and the range becomes 0..0 rather than
    // infinite.
    if (!(range.low <= range.high)) range = {0, 0};
    return range;
}

double chosen_isopycnal_step(const SigmaRange& range) {
    return rounded_step(range.high - range.low, ISOPYCNAL_PARTS);
}

bool isopycnal_step_fits(const SigmaRange& range, double step) {
    return step > 0 && std::isfinite(step) && (range.high - range.low) / step <= ISOPYCNAL_MOST;
}

std::vector<double> isopycnal_levels(const SigmaRange& range, double step) {
    std::vector<double> levels;
    if (!isopycnal_step_fits(range, step)) return levels;
    // Multiplying an index avoids adding up rounding errors, and the 1e-9 keeps multiples lying on
    // the ends: 25..27 by 0.5 starts at k = 50 and gives five levels.
    for (double k = std::ceil(range.low / step - 1e-9); k * step <= range.high + 1e-9 * step; ++k)
        levels.push_back(k * step);
    return levels;
}

std::vector<std::vector<SaltTemperature>> isopycnal_runs(double level, double sp_low, double sp_high,
                                                         double theta_low, double theta_high) {
    std::vector<std::vector<SaltTemperature>> runs(1);
    const double span = sp_high - sp_low;
    for (int i = 0; i < ISOPYCNAL_SAMPLES; ++i) {
        const double theta = theta_low + (theta_high - theta_low) * i / (ISOPYCNAL_SAMPLES - 1);
        const double sp = sp_from_sigma0_pt(level, theta);
        // One box width is allowed on each side, so a line can cross the edge: for 34..36 points
        // between 32 and 38 are kept.
        if (std::isfinite(sp) && sp > sp_low - span && sp < sp_high + span) {
            runs.back().push_back({sp, theta});
        } else if (!runs.back().empty()) {
            runs.emplace_back();
        }
    }
    // A lone point makes no line.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const auto& run) { return run.size() < 2; }), runs.end());
    return runs;
}
