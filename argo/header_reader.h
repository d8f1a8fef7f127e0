#pragma once
// Reads the per-profile header variables: JULD, PLATFORM_NUMBER, LATITUDE, LONGITUDE.
// JULD comes as stored, with its units: the caller makes dates of it
// (core/juld_conversion.h).

#include <cstdint>

#include "argo/juld_units.h"
#include "argo/read_failure.h"

inline constexpr int PLATFORM_FIELD_SIZE = 8;

// One 8-character PLATFORM_NUMBER field; nothing beyond the 8th character is read.
int32_t parse_platform_number(const char* field);

// Reads the headers of `n_prof` profiles into caller arrays of at least n_prof
// elements. Fails with 1 when the file's N_PROF differs from n_prof, or a variable
// has not the expected shape. 0 on success.
int read_profile_headers(const char* path, uint32_t n_prof, double* juld, JuldUnits& juld_units,
                         int32_t* platform, float* latitude, float* longitude,
                         ReadFailure* failure = nullptr);
// The same on an open file, left open.
int read_headers_from(int ncid, uint32_t n_prof, double* juld, JuldUnits& juld_units, int32_t* platform,
                      float* latitude, float* longitude, ReadFailure* failure = nullptr);

// Building blocks shared with the level reader, on an open file: 0 on success.
// PLATFORM_NUMBER as text (n_prof x 8 characters), or as numbers when the text read fails.
int read_platform_numbers(int ncid, int varid, uint32_t n_prof, int32_t* platform,
                          ReadFailure* failure = nullptr);
// A float variable of exactly n_prof values (LATITUDE, LONGITUDE).
int read_profile_floats(int ncid, int varid, uint32_t n_prof, float* out,
                        ReadFailure* failure = nullptr);
