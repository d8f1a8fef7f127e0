#pragma once
// Reads a per-level variable named at run time (velmo-csv --variables) and its partners:
// any float or double variable on N_PROF x N_LEVELS, whether the variable table has a
// row for it or not. Values come as doubles (a float's exactly), each equal to the
// variable's _FillValue (the library's default without one) made MISSING_VALUE.

#include <cstddef>
#include <cstdint>

#include "argo/read_failure.h"

// n_prof x n_levels values of the variable `name` of an open file into `out`; `is_double`
// says whether the file stores doubles. 0 on success, 1 when it is missing, of another
// type or shape.
int read_named_values(int ncid, const char* name, uint32_t n_prof, uint32_t n_levels, double* out,
                      bool& is_double, ReadFailure* failure = nullptr);

// A flag variable (char, N_PROF x N_LEVELS) into `out`, each byte that is no digit made ' '.
int read_named_flags(int ncid, const char* name, uint32_t n_prof, uint32_t n_levels, char* out,
                     ReadFailure* failure = nullptr);

// The names of the per-level variables of the file at `path`: float or double variables
// on N_PROF x N_LEVELS but the partners (*_QC, *_ADJUSTED, *_ADJUSTED_QC,
// *_ADJUSTED_ERROR), in the file's order, each ending in a NUL, into `size` bytes of `out`
// (those that do not fit are left out; the rest is NUL). 0 on success, 1 on failure.
int list_level_variables(const char* path, char* out, size_t size, ReadFailure* failure = nullptr);
