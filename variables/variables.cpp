#include "variables/variables.h"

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
    return LEVEL_VARIABLE_COUNT;
}
