/*
 * Turns the variable names given into a list of arrays to read and, for each name, a column that
 * either points at one of those arrays or computes its value from three of them. variables_to_read
 * fixes the order of the arrays, and the indexes that named_columns stores hold only for a read
 * made in that same order. column_value then looks up one level, and column_mode one profile,
 * through those indexes.
 */
#include "cli/derived_levels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "argo/level_reader.h"
#include "seawater/teos10.h"

namespace {

// What each row of DERIVED_LEVEL_VARIABLES is computed by, in the same order.
struct DerivedComputation {
    const char* name;
    DerivedValue compute;
};
constexpr DerivedComputation COMPUTATIONS[] = {
    {"THETA", theta_from_sp_t_p},
    {"SIGMA0", sigma0_from_sp_t_p},
};
constexpr bool computations_follow_the_table() {
    // The sizes are compared first, so the loop cannot index past the end of the shorter table.
    if (std::size(COMPUTATIONS) != std::size(DERIVED_LEVEL_VARIABLES)) return false;
    for (size_t k = 0; k < std::size(COMPUTATIONS); ++k)
        if (std::string_view(COMPUTATIONS[k].name) != DERIVED_LEVEL_VARIABLES[k].name) return false;
    return true;
}
static_assert(computations_follow_the_table());

DerivedValue computation_of(const DerivedVariableDescription& derived) {
    // The row number comes from pointer subtraction, so `derived` must refer into the table
    // itself; a copy of a row would give a meaningless index.
    return COMPUTATIONS[&derived - DERIVED_LEVEL_VARIABLES].compute;
}

// Gives names.size() for a name that is absent, which variables_to_read takes as "not there yet".
size_t index_of(const std::vector<std::string>& names, std::string_view name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

int processing_rank(char mode) {
    switch (mode) {
        case 'R': return 1;
        case 'A': return 2;
        case 'D': return 3;
        default: return 0;
    }
}

}  // namespace

std::vector<std::string> variables_to_read(const std::vector<std::string>& given) {
    std::vector<std::string> read;
    for (const std::string& name : given)
        if (derived_variable(name) == nullptr) read.push_back(name);
    // A second pass, so that an input also named by the user keeps the user's place: for
    // THETA,TEMP the array TEMP comes first and THETA adds only the inputs still absent.
    for (const std::string& name : given)
        if (const DerivedVariableDescription* derived = derived_variable(name))
            for (const char* input : derived->inputs)
                if (index_of(read, input) == read.size()) read.emplace_back(input);
    return read;
}

std::vector<NamedColumn> named_columns(const std::vector<std::string>& given, const std::vector<std::string>& read) {
    std::vector<NamedColumn> columns;
    for (const std::string& name : given) {
        NamedColumn column{.format = describe_named_variable(name).csv};
        if (const DerivedVariableDescription* derived = derived_variable(name)) {
            column.derived = computation_of(*derived);
            for (size_t i = 0; i < column.inputs.size(); ++i) column.inputs[i] = index_of(read, derived->inputs[i]);
        } else {
            column.read = index_of(read, name);
        }
        columns.push_back(column);
    }
    return columns;
}

double column_value(const NamedColumn& column, const NamedLevels& named, size_t index) {
    if (column.derived == nullptr) return named.values[column.read][index];
    double in[3];
    for (size_t i = 0; i < 3; ++i) {
        in[i] = named.values[column.inputs[i]][index];
        // A fill is an ordinary number to the computation, so it must be caught before the call.
        if (in[i] == MISSING_VALUE) return MISSING_VALUE;
    }
    const double value = column.derived(in[0], in[1], in[2]);
    return std::isfinite(value) ? value : MISSING_VALUE;
}

char column_mode(const NamedColumn& column, const NamedLevels& named, size_t p) {
    // One row of letters per profile, one letter per array read: with 4 arrays, p = 2 starts at
    // letter 8.
    const char* modes = named.modes + p * named.values.size();
    if (column.derived == nullptr) return modes[column.read];
    // Starts at the highest rank, so inputs D, A, D give A, and D stays only when no input ranks
    // lower.
    char least = 'D';
    for (size_t input : column.inputs)
        if (processing_rank(modes[input]) < processing_rank(least)) least = modes[input];
    return least;
}
