#pragma once
// The published polynomials behind seawater/teos10.cpp, each a table of terms
// coefficient * x^i * y^j * z^k in the variables the GSW toolbox scales them by.

#include <span>

struct PolynomialTerm {
    int x, y, z;
    double coefficient;
};

// Sums the terms at (x, y, z); no power above POLYNOMIAL_POWER_MOST.
inline constexpr int POLYNOMIAL_POWER_MOST = 7;
double polynomial_value(std::span<const PolynomialTerm> terms, double x, double y, double z);
// The derivative by y of the terms at (x, y, z).
double polynomial_y_derivative(std::span<const PolynomialTerm> terms, double x, double y, double z);

// x = sqrt(SFAC * SA), y = t / 40 (or potential temperature), z = p / 10^4 dbar.
// The derivative by y of the Gibbs function of seawater, less its terms in salinity alone
// (those GSW's entropy_part leaves out): entropy less those terms is -0.025 * the sum.
extern const std::span<const PolynomialTerm> GIBBS_T_TERMS;
// Potential enthalpy at 0 dbar from potential temperature, in J/kg, the polynomial of
// GSW's CT_from_pt (CT is it / cp0); z is unused.
extern const std::span<const PolynomialTerm> POTENTIAL_ENTHALPY_TERMS;
// x = sqrt(SFAC * SA + SPECVOL_OFFSET), y = CT / 40, z = p / 10^4 dbar: specific volume
// in m^3/kg, Roquet et al. (2015) table of 75 coefficients.
extern const std::span<const PolynomialTerm> SPECVOL_TERMS;

// 1 / (40 * (35.16504 / 35)) g/kg, the salinity scale of the Gibbs function.
inline constexpr double SFAC = 0.0248826675584615;
// 24 g/kg * SFAC: the polynomial's salinity offset.
inline constexpr double SPECVOL_OFFSET = 5.971840214030754e-1;
