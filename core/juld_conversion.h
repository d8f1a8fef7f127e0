#pragma once
// JULD as Argo's days since 1950-01-01 00:00:00 UTC, whatever time units the file gives
// it in: days, hours, minutes or seconds (any time unit up to a week) since any date,
// read with udunits2. Months and years are refused: udunits takes them as mean lengths,
// which put dates days away from the calendar's. Argo's own units, and no units at all,
// leave the values exactly as read, and udunits is not even loaded; its unit database
// is read once, when other units first come.

#include <cstddef>
#include <cstdint>
#include <string>

#include "argo/juld_units.h"
#include "argo/read_failure.h"

// The values converted in place; a value equal to the file's fill becomes Argo's fill
// (NaN stays NaN). 1, with the cause, for units that udunits cannot read or that are no
// time since a date, and the values untouched; 0 otherwise.
int julds_as_argo_days(double* values, size_t count, const JuldUnits& units, ReadFailure* failure = nullptr);

// The header table's dates: `juld` (as read, converted in place) truncated to days.
int dates_of_julds(double* juld, uint32_t n_prof, const JuldUnits& units, int32_t* year, int32_t* month,
                   int32_t* day, ReadFailure* failure = nullptr);

// The units text as a cause shows it: printable ASCII as it is, every other byte (and
// the quote and backslash) escaped, cut with "..." to fit `room` bytes.
std::string printable_units(const JuldUnits& units, size_t room);
