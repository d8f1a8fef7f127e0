#pragma once
// JULD's units attribute and fill value as the file gives them. The readers hand them on
// beside the raw JULD values, and the caller turns those into Argo's days since 1950
// (core/juld_conversion.h): reading units other than Argo's own takes a unit database,
// which the reader process cannot reach.

#include <cstddef>
#include <cstdint>

#include "argo/read_failure.h"

inline constexpr char ARGO_JULD_UNITS[] = "days since 1950-01-01 00:00:00 UTC";
// Argo's JULD _FillValue, and the library's default fill of a double without one.
inline constexpr double ARGO_JULD_FILL = 999999.0;
inline constexpr double DEFAULT_DOUBLE_FILL = 9.9692099683868690e+36;  // NC_FILL_DOUBLE
inline constexpr size_t JULD_UNITS_SIZE = 256;

enum class UnitsForm : uint8_t { Absent, Text, NotText };

// A plain value of fixed size, so that it can cross from a reader process in a report.
struct JuldUnits {
    UnitsForm form = UnitsForm::Absent;
    int32_t type = 0;     // NotText: the attribute's nc_type
    uint32_t length = 0;  // Text: its length without trailing NULs, which may exceed the text kept
    char text[JULD_UNITS_SIZE] = {};  // its first bytes, not NUL-terminated when full
    double fill = DEFAULT_DOUBLE_FILL;  // JULD's _FillValue
};

// The units and _FillValue of JULD (variable `varid` of an open file). A units attribute of
// several strings, or of numbers, is NotText. 0 on success, 1 when the library fails.
int read_juld_units(int ncid, int varid, JuldUnits& units, ReadFailure* failure = nullptr);

// Argo's own units, byte for byte, or none: the values are Argo's days as they are.
bool is_argo_days(const JuldUnits& units);
