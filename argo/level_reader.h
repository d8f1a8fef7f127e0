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

// Profiles [first, last) of N_PROF; `last` 0 with `first` 0 stands for every profile.
struct ProfileRange {
    uint32_t first = 0;
    uint32_t last = 0;
};
// The profiles `range` names in a file of n_prof: every one for {0, 0}.
inline ProfileRange resolved_range(ProfileRange range, uint32_t n_prof) {
    return range.first == 0 && range.last == 0 ? ProfileRange{0, n_prof} : range;
}

// One level variable of n_prof x n_levels values into `out`: 0 on success, 1 on failure.
// With a range only its profiles are read, into their rows of `out` (the others untouched).
int read_level_variable(int ncid, int varid, uint32_t n_prof, uint32_t n_levels, float* out,
                        ReadFailure* failure = nullptr, ProfileRange range = {});

// The profiles of a chunk of the level variables along N_PROF, so that ranges cut at its
// multiples share no chunk: the least common multiple of the variables' (the largest when
// that exceeds n_prof), 1 for contiguous storage and classic files.
uint32_t level_chunk_profiles(int ncid, uint32_t n_prof);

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

// read_level_data's steps for a share of the read, so that several processes can split
// one level read: every check is made (every row's variable must exist), the header
// variables are read again only when `check_headers`, and only the variables in `which`
// are read, into their arrays (the others may be null), and of them only the profiles of
// `range`, into their rows. A range beyond n_prof fails as a broken request.
int read_level_share(const char* path, uint32_t n_prof, uint32_t n_levels, bool check_headers,
                     VariableSet which, const LevelOutputs& out, ReadFailure* failure = nullptr,
                     ProfileRange range = {});

// read_level_share's first step on its own: the open, the check of N_PROF and, when
// `check_headers`, the header variables read again; `ncid` is then open (else closed).
// The level reads of several shares can then run side by side on threads, each on an
// open of its own (read_levels_from), while the opens and closes, which change the
// library's list of open files, stay on one.
int open_for_levels(const char* path, uint32_t n_prof, bool check_headers, int& ncid, ReadFailure* failure = nullptr);

// The variables in `which` read from an open file, left open, after the same checks of
// N_PROF, N_LEVELS and every row's variable.
int read_levels_from(int ncid, uint32_t n_prof, uint32_t n_levels, VariableSet which,
                     const LevelOutputs& out, ReadFailure* failure = nullptr, ProfileRange range = {});
