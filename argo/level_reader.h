#pragma once
// Reads the level variables of all profiles (the rows of LEVEL_VARIABLES), as floats or
// unpacked from 16 bits.

#include <netcdf.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "argo/read_failure.h"
#include "variables/variables.h"

inline constexpr float MISSING_VALUE = 99999.0f;

// One level variable of n_prof x n_levels values into `out`: 0 on success, 1 on failure.
int read_level_variable(int ncid, int varid, uint32_t n_prof, uint32_t n_levels, float* out,
                        ReadFailure* failure = nullptr);

// Rows [first, last) of an N_PROF x N_LEVELS variable of type NC_FLOAT or NC_SHORT,
// n_levels values each, into `out` (row `first` at out[0]) in that type, with the status
// nc_get_vara_float or nc_get_vara_short gives. Every level read goes through this:
// libnetcdf's own read, or the one a process installed with use_level_rows_read.
int read_level_rows(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels, void* out);

// A read of the same bytes and statuses as libnetcdf's (the reader's raw-chunk read,
// reader/raw_chunks.h); null restores libnetcdf's.
using LevelRowsRead = int (*)(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels,
                              void* out);
void use_level_rows_read(LevelRowsRead read);

// One array per row of LEVEL_VARIABLES, each sized n_prof x n_levels by the caller.
using LevelOutputs = std::array<float*, LEVEL_VARIABLE_COUNT>;

// Fills every array. Fails with 1 when the file's N_PROF or N_LEVELS now differ from
// these sizes. 0 on success.
int read_level_data(const char* path, uint32_t n_prof, uint32_t n_levels, const LevelOutputs& out,
                    ReadFailure* failure = nullptr);

// read_level_data's steps for a share of the variables, so that several processes can
// split one level read: every check is made (every row's variable must exist), the
// header variables are read again only when `check_headers`, and only the variables in
// `which` are read, into their arrays (the others may be null).
int read_level_share(const char* path, uint32_t n_prof, uint32_t n_levels, bool check_headers,
                     VariableSet which, const LevelOutputs& out, ReadFailure* failure = nullptr);

// The variables in `which` read from an open file, left open, after the same checks of
// N_PROF, N_LEVELS and every row's variable.
int read_levels_from(int ncid, uint32_t n_prof, uint32_t n_levels, VariableSet which,
                     const LevelOutputs& out, ReadFailure* failure = nullptr);
