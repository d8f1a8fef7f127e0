#pragma once
// The bottom of the pressure axis that --pressure-max auto decides from the file.

#include <cstddef>
#include <cstdint>

#include "base/profile_data.h"
#include "core/view_options.h"

// The smallest multiple of 1000 dbar that holds the deepest of `count` pressures, leaving
// out fills (MISSING_VALUE, the library's default float fill, NaN and infinities) and,
// when `flags` is given (one beside each pressure), every pressure whose flag is not in
// `kept`: at least DEFAULT_PRESSURE_MAX, also when nothing is left, and at most
// MOST_PRESSURE_MAX.
int32_t pressure_max_holding(const float* pres, size_t count, const char* flags = nullptr,
                             QcFlagSet kept = ARGO_GOOD_FLAGS);

// With pressure_auto, decides pressure_max from every profile's pressures once they are
// read and clears pressure_auto, so the scale stays for the session; otherwise does nothing.
// `pres_flags`, when given, are the flags beside the pressures shown: only those flagged
// good by Argo (or kept by --qc, when given) count. A file without them counts every one.
void resolve_pressure_max(ViewOptions& options, const ProfileData& data,
                          const char* pres_flags = nullptr);
