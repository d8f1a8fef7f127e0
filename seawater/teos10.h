#pragma once
// Seawater properties of TEOS-10, the Thermodynamic Equation of Seawater 2010 (IOC, SCOR
// and IAPSO 2010), as the GSW toolbox computes them (McDougall and Barker 2011), with
// density from the 75-term polynomial of Roquet et al. (2015).
//
// Units: practical salinity SP on PSS-78; Absolute or Reference Salinity in g/kg;
// temperatures in degrees Celsius (ITS-90); sea pressure in dbar (absolute pressure less
// one standard atmosphere), as Argo's PRES. A NaN or infinite input, or a negative
// salinity, gives NaN.

// Reference Salinity: the Absolute Salinity of seawater of Reference Composition.
double sr_from_sp(double sp);
// Potential temperature referred to 0 dbar, from in-situ temperature t at pressure p.
double pt0_from_t(double sa, double t, double p);
// Conservative Temperature from potential temperature (referred to 0 dbar).
double ct_from_pt(double sa, double pt);
// Specific volume (m^3/kg) and in-situ density (kg/m^3) from Conservative Temperature.
double specvol(double sa, double ct, double p);
double rho(double sa, double ct, double p);
// Potential density anomaly referred to 0 dbar, rho(sa, ct, 0) - 1000, in kg/m^3.
double sigma0(double sa, double ct);

// The same on an Argo profile's own quantities (practical salinity, in-situ temperature,
// potential temperature), with Reference Salinity standing in for Absolute Salinity.
double theta_from_sp_t_p(double sp, double t, double p);  // pt0_from_t(SR, t, p)
double sigma0_from_sp_pt(double sp, double pt);           // sigma0(SR, ct_from_pt(SR, pt))
double sigma0_from_sp_t_p(double sp, double t, double p);

// The practical salinity at which water of potential temperature `pt` has the potential
// density anomaly `sigma0_value`: a point of that isopycnal in (SP, theta). sigma0 grows
// with salinity at every temperature, so there is one such salinity; NaN when it lies
// outside 0..SP_SEARCH_MOST.
inline constexpr double SP_SEARCH_MOST = 50.0;
double sp_from_sigma0_pt(double sigma0_value, double pt);
