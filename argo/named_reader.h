#pragma once
// Reads a per-level variable named at run time (velmo-csv --variables) and its partners:
// any float or double variable on N_PROF x N_LEVELS, whether the variable table has a
// row for it or not. Values come as doubles (a float's exactly), each equal to the
// variable's _FillValue (the library's default without one) made MISSING_VALUE.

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
