#pragma once
// The σ0 isopycnals of a T-S diagram: which to draw, and where each runs.

#include <vector>

struct SigmaRange {
    double low, high;
};

// The σ0 (kg/m^3) over the box of practical salinity and potential temperature, from a
// grid across it: the extremes need not lie at its corners near the temperature of
// maximum density.
SigmaRange sigma0_range(double sp_low, double sp_high, double theta_low, double theta_high);

// The step chosen without --isopycnal-step: the rounded step (1, 2 or 5 x 10^k) that
// divides the range into at most ISOPYCNAL_PARTS parts.
inline constexpr int ISOPYCNAL_PARTS = 10;
double chosen_isopycnal_step(const SigmaRange& range);

// The multiples of `step` inside the range, lowest first; none when there would be more
// than ISOPYCNAL_MOST (a step too small for the range) or the step is not positive.
inline constexpr int ISOPYCNAL_MOST = 200;
std::vector<double> isopycnal_levels(const SigmaRange& range, double step);
// Whether `step` gives at most ISOPYCNAL_MOST levels over `range`.
bool isopycnal_step_fits(const SigmaRange& range, double step);

// The isopycnal σ0 = `level` as runs of (salinity, potential temperature) points, at
// ISOPYCNAL_SAMPLES temperatures from theta_low to theta_high; a run ends where the
// isopycnal has no salinity within 0..50 or lies far outside sp_low..sp_high.
inline constexpr int ISOPYCNAL_SAMPLES = 97;
struct SaltTemperature {
    double sp, theta;
};
std::vector<std::vector<SaltTemperature>> isopycnal_runs(double level, double sp_low, double sp_high,
                                                         double theta_low, double theta_high);
