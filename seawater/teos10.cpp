#include "seawater/teos10.h"

#include "seawater/teos10_terms.h"

#include <cmath>
#include <limits>

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double STANDARD_OCEAN_SALINITY = 35.16504;  // g/kg, SSO
constexpr double SALINITY_UNIT = STANDARD_OCEAN_SALINITY / 35.0;  // g/kg per unit of SP
constexpr double CP0 = 3991.86795711963;  // J/(kg K), the heat capacity of CT
constexpr double CELSIUS_ZERO = 273.15;   // K

bool sound(double salinity) { return std::isfinite(salinity) && salinity >= 0.0; }
bool sound(double salinity, double value) { return sound(salinity) && std::isfinite(value); }
bool sound(double salinity, double value, double pressure) {
    return sound(salinity, value) && std::isfinite(pressure);
}

double gibbs_x(double sa) { return std::sqrt(SFAC * sa); }

double entropy_part(double sa, double t, double p) {
    return -0.025 * polynomial_value(GIBBS_T_TERMS, gibbs_x(sa), t * 0.025, p * 1e-4);
}

// The temperature derivative of entropy_part at 0 dbar: -g_TT.
double entropy_part_t_zerop(double sa, double pt0) {
    return -0.025 * 0.025 * polynomial_y_derivative(GIBBS_T_TERMS, gibbs_x(sa), pt0 * 0.025, 0.0);
}

}  // namespace

double sr_from_sp(double sp) { return sound(sp) ? sp * SALINITY_UNIT : NOT_A_NUMBER; }

// The toolbox's method: a polynomial first guess, then two steps of the modified
// Newton-Raphson iteration (McDougall and Wotherspoon 2014) on entropy, which an
// adiabatic move from p to 0 dbar keeps.
double pt0_from_t(double sa, double t, double p) {
    if (!sound(sa, t, p)) return NOT_A_NUMBER;
    const double s1 = sa / SALINITY_UNIT;
    double pt0 = t + p * (8.65483913395442e-6 - s1 * 1.41636299744881e-6 - p * 7.38286467135737e-9 +
                          t * (-8.38241357039698e-6 + s1 * 2.83933368585534e-8 + t * 1.77803965218656e-8 +
                               p * 1.71155619208233e-10));
    double slope = CP0 / ((CELSIUS_ZERO + pt0) * (1.0 - 0.05 * (1.0 - sa / STANDARD_OCEAN_SALINITY)));
    const double entropy = entropy_part(sa, t, p);
    for (int step = 0; step < 2; ++step) {
        const double previous = pt0;
        const double excess = entropy_part(sa, previous, 0.0) - entropy;
        pt0 = previous - excess / slope;
        slope = entropy_part_t_zerop(sa, 0.5 * (pt0 + previous));
        pt0 = previous - excess / slope;
    }
    return pt0;
}

double ct_from_pt(double sa, double pt) {
    if (!sound(sa, pt)) return NOT_A_NUMBER;
    return polynomial_value(POTENTIAL_ENTHALPY_TERMS, gibbs_x(sa), pt * 0.025, 0.0) / CP0;
}

double specvol(double sa, double ct, double p) {
    if (!sound(sa, ct, p)) return NOT_A_NUMBER;
    return polynomial_value(SPECVOL_TERMS, std::sqrt(SFAC * sa + SPECVOL_OFFSET), ct * 0.025, p * 1e-4);
}

double rho(double sa, double ct, double p) { return 1.0 / specvol(sa, ct, p); }

double sigma0(double sa, double ct) { return rho(sa, ct, 0.0) - 1000.0; }

double theta_from_sp_t_p(double sp, double t, double p) { return pt0_from_t(sr_from_sp(sp), t, p); }

double sigma0_from_sp_pt(double sp, double pt) {
    const double sr = sr_from_sp(sp);
    return sigma0(sr, ct_from_pt(sr, pt));
}

double sigma0_from_sp_t_p(double sp, double t, double p) {
    return sigma0_from_sp_pt(sp, theta_from_sp_t_p(sp, t, p));
}

// Bisection: sigma0 is monotonic in salinity but curves, and 60 halvings of the bracket
// reach the resolution of a double without a derivative.
double sp_from_sigma0_pt(double sigma0_value, double pt) {
    if (!std::isfinite(sigma0_value) || !std::isfinite(pt)) return NOT_A_NUMBER;
    double low = 0.0, high = SP_SEARCH_MOST;
    if (sigma0_value < sigma0_from_sp_pt(low, pt) || sigma0_value > sigma0_from_sp_pt(high, pt))
        return NOT_A_NUMBER;
    for (int step = 0; step < 60 && high - low > 1e-12; ++step) {
        const double middle = 0.5 * (low + high);
        if (sigma0_from_sp_pt(middle, pt) < sigma0_value)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}
