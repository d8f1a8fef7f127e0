/*
 * Resolves variable names against the header's constant tables and builds a description for names
 * that have no row. Lookups are linear scans with exact, case-sensitive matches, and a miss comes
 * back as a value (LEVEL_VARIABLE_COUNT or nullptr) that callers must test.
 * describe_named_variable does not validate its argument; is_named_variable_name holds that rule.
 */
#include "variables/variables.h"

#include <cctype>
#include <cstring>

const char* partner_name(const VariableDescription& variable, LevelPartner partner) {
    switch (partner) {
        case LevelPartner::Adjusted: return variable.adjusted;
        case LevelPartner::Qc: return variable.qc;
        case LevelPartner::AdjustedQc: return variable.adjusted_qc;
    }
    return "";
}

size_t level_variable_row(std::string_view name) {
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        if (name == LEVEL_VARIABLES[row].name) return row;
    // One past the last row: not an index, and variable_bit of it (8) lies outside
    // ALL_LEVEL_VARIABLES (7).
    return LEVEL_VARIABLE_COUNT;
}

NamedVariable describe_named_variable(std::string_view name) {
    // Generated defaults come first, so a name without a row keeps them: "ABC" gives
    // "ABC_ADJUSTED_QC" and column "abc".
    NamedVariable v;
    v.name = std::string(name);
    v.qc = v.name + "_QC";
    v.adjusted = v.name + "_ADJUSTED";
    v.adjusted_qc = v.name + "_ADJUSTED_QC";
    v.label = v.name;
    for (char c : v.name) v.column.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto from_row = [&](const VariableDescription& row) {
        v.qc = row.qc, v.adjusted = row.adjusted, v.adjusted_qc = row.adjusted_qc, v.column = row.column;
        v.csv = row.csv, v.pane = row.pane, v.label = row.label;
    };
    for (const VariableDescription& row : LEVEL_VARIABLES)
        if (name == row.name) from_row(row);
    for (const VariableDescription& row : NAMED_LEVEL_VARIABLES)
        if (name == row.name) from_row(row);
    // Partner names stay generated here, although derived variables have no flags of their own.
    if (const DerivedVariableDescription* derived = derived_variable(name)) {
        v.column = derived->column;
        v.csv = derived->csv;
    }
    return v;
}

const DerivedVariableDescription* derived_variable(std::string_view name) {
    for (const DerivedVariableDescription& row : DERIVED_LEVEL_VARIABLES)
        if (name == row.name) return &row;
    return nullptr;
}

bool is_named_variable_name(const char* name, size_t size) {
    // Bounded by size, since the terminator may be absent.
    const size_t length = ::strnlen(name, size);
    // 40 characters plus "_ADJUSTED_QC" and a terminator take 53 of NAMED_NAME_SIZE's 64 bytes.
    if (length == 0 || length > NAMED_NAME_LONGEST) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    for (size_t i = 0; i < length; ++i)
        if (!letter(name[i]) && !(name[i] >= '0' && name[i] <= '9') && name[i] != '_') return false;
    return true;
}
