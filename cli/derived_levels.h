#pragma once
// levels --variables' columns in the order named: each a variable read from the file or
// one derived from others of the same level (DERIVED_LEVEL_VARIABLES), whose inputs are
// read beside those named.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/export_read.h"
#include "variables/variables.h"

// The variables to read for the names given: those given that are read, in their order,
// then each derived one's inputs that are not among them.
std::vector<std::string> variables_to_read(const std::vector<std::string>& given);

using DerivedValue = double (*)(double, double, double);

struct NamedColumn {
    NumberFormat format;
    size_t read = 0;                 // a variable read: its index among those read
    DerivedValue derived = nullptr;  // a derived one: its computation, on the inputs read at
    std::array<size_t, 3> inputs{};
};

// The columns of the names given, which `read` (variables_to_read's) holds or makes.
std::vector<NamedColumn> named_columns(const std::vector<std::string>& given, const std::vector<std::string>& read);

// The column's value at `index` of the arrays read, after --adjusted and --qc: a derived
// one is MISSING_VALUE wherever an input is, or the computation gives none.
double column_value(const NamedColumn& column, const NamedLevels& named, size_t index);

// The column's mode letter in profile p (0-based) from the modes read (NamedLevels::modes):
// a derived one's is the least processed of its inputs' (' ' before R, A, then D).
char column_mode(const NamedColumn& column, const NamedLevels& named, size_t p);
