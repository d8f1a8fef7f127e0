#pragma once
// The variables of an Argo file that the program reads, shows and writes, described once:
// what the readers look up by name, the memory layouts and allocations, the quality
// merge, the level pane and the CSV columns all walk this table. A variable without a
// row can be described at run time in the same form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

enum class VariableShape { PerProfile, PerLevel };  // N_PROF, or N_PROF x N_LEVELS

// The values in memory: 32-bit floats, read from a float variable or unpacked from a
// packed 16-bit one; or 64-bit doubles, read from a double variable.
enum class VariableStorage { Float, Double };

// "%<width>.<decimals>f"; decimals < 0: in a CSV the shortest text that reads back as the
// same value (SHORTEST_FORMAT), in the pane the "%.<n>g" with the most significant digits
// n (6 at most) that fits the width (FITTED_PANE_FORMAT).
struct NumberFormat {
    int width;
    int decimals;
};

struct VariableDescription {
    const char* name;  // in the file: "PRES"
    VariableShape shape;
    VariableStorage storage;
    // Its partners in the file; "" where it has none. C strings, as the library takes names.
    const char* qc;              // "PRES_QC"
    const char* adjusted;        // "PRES_ADJUSTED"
    const char* adjusted_qc;     // "PRES_ADJUSTED_QC"
    const char* adjusted_error;  // "PRES_ADJUSTED_ERROR"
    const char* column;  // the CSV header's name; its flags "<column>_qc"
    NumberFormat csv;         // a CSV field
    NumberFormat pane;        // a column of the level pane
    // Its `units` as Argo's manual gives them: what a file is expected to state and a text
    // would show. Files vary ("dbar", "0.001"), so nothing is refused for other units.
    const char* units;
    // Its name on the plot's axis ("T"); the viewer shows a variable without a row by its name.
    const char* label;
};

// The level variables, in the order of the pane's and the CSV's columns.
inline constexpr VariableDescription LEVEL_VARIABLES[] = {
    {"PRES", VariableShape::PerLevel, VariableStorage::Float, "PRES_QC", "PRES_ADJUSTED", "PRES_ADJUSTED_QC",
     "PRES_ADJUSTED_ERROR", "pres", {6, 1}, {6, 1}, "decibar", "P"},
    {"TEMP", VariableShape::PerLevel, VariableStorage::Float, "TEMP_QC", "TEMP_ADJUSTED", "TEMP_ADJUSTED_QC",
     "TEMP_ADJUSTED_ERROR", "temp", {6, 3}, {6, 3}, "degree_Celsius", "T"},
    {"PSAL", VariableShape::PerLevel, VariableStorage::Float, "PSAL_QC", "PSAL_ADJUSTED", "PSAL_ADJUSTED_QC",
     "PSAL_ADJUSTED_ERROR", "psal", {6, 3}, {6, 3}, "psu", "S"},
};
inline constexpr size_t LEVEL_VARIABLE_COUNT = std::size(LEVEL_VARIABLES);
inline constexpr NumberFormat SHORTEST_FORMAT{0, -1};
// A column of the level pane is 6 characters wide.
inline constexpr NumberFormat FITTED_PANE_FORMAT{6, -1};

// Per-level variables of biogeochemical files that velmo-csv writes (--variables) and the
// viewer shows (--show) by name, beside the level variables above. Their CSV formats keep
// the resolution Argo's files store, their pane formats what fits the pane's column;
// BBP700 spans decades and is written shortest, shown fitted.
inline constexpr VariableDescription NAMED_LEVEL_VARIABLES[] = {
    {"DOXY", VariableShape::PerLevel, VariableStorage::Float, "DOXY_QC", "DOXY_ADJUSTED", "DOXY_ADJUSTED_QC",
     "DOXY_ADJUSTED_ERROR", "doxy", {0, 3}, {6, 2}, "micromole/kg", "DOXY"},
    {"CHLA", VariableShape::PerLevel, VariableStorage::Float, "CHLA_QC", "CHLA_ADJUSTED", "CHLA_ADJUSTED_QC",
     "CHLA_ADJUSTED_ERROR", "chla", {0, 5}, {6, 3}, "mg/m3", "CHLA"},
    {"BBP700", VariableShape::PerLevel, VariableStorage::Float, "BBP700_QC", "BBP700_ADJUSTED", "BBP700_ADJUSTED_QC",
     "BBP700_ADJUSTED_ERROR", "bbp700", SHORTEST_FORMAT, FITTED_PANE_FORMAT, "m-1", "BBP700"},
    {"NITRATE", VariableShape::PerLevel, VariableStorage::Float, "NITRATE_QC", "NITRATE_ADJUSTED",
     "NITRATE_ADJUSTED_QC", "NITRATE_ADJUSTED_ERROR", "nitrate", {0, 3}, {6, 3}, "micromole/kg", "NITRATE"},
};

// Per-level variables that velmo-csv --variables computes from others of the same level
// instead of reading them (TEOS-10, with Reference Salinity for Absolute Salinity), so
// never looked up in a file. Each is hidden wherever one of its inputs is missing or not
// kept, and has no flags of its own.
struct DerivedVariableDescription {
    const char* name;    // as --variables names it
    const char* column;  // the CSV header's name
    NumberFormat csv;
    const char* units;
    // The variables it is made of, each read through its own partners, in the order its
    // computation takes them.
    std::array<const char*, 3> inputs;
};
inline constexpr DerivedVariableDescription DERIVED_LEVEL_VARIABLES[] = {
    // Potential temperature referred to 0 dbar.
    {"THETA", "theta", {0, 4}, "degree_Celsius", {"PSAL", "TEMP", "PRES"}},
    // Potential density anomaly referred to 0 dbar: density less 1000 kg/m3.
    {"SIGMA0", "sigma0", {0, 4}, "kg/m3", {"PSAL", "TEMP", "PRES"}},
};
// The derived variable named `name`, or nullptr.
const DerivedVariableDescription* derived_variable(std::string_view name);

// The rows the plot and the pressure axis draw by their role.
inline constexpr size_t PRES = 0, TEMP = 1, PSAL = 2;
static_assert(std::string_view(LEVEL_VARIABLES[PRES].name) == "PRES" &&
              std::string_view(LEVEL_VARIABLES[TEMP].name) == "TEMP" &&
              std::string_view(LEVEL_VARIABLES[PSAL].name) == "PSAL");

// A set of level variables: bit 1 << row. The reader's request and the argo readers take
// the same bits.
using VariableSet = uint32_t;
static_assert(LEVEL_VARIABLE_COUNT < 32);
constexpr VariableSet variable_bit(size_t row) { return VariableSet{1} << row; }
inline constexpr VariableSet ALL_LEVEL_VARIABLES = (VariableSet{1} << LEVEL_VARIABLE_COUNT) - 1;

// A partner array of a level variable, as the quality reads take them.
enum class LevelPartner { Adjusted, Qc, AdjustedQc };
inline constexpr std::array<LevelPartner, 3> LEVEL_PARTNERS{LevelPartner::Adjusted, LevelPartner::Qc,
                                                            LevelPartner::AdjustedQc};
// The partner's name in the file, "" where the variable has none.
const char* partner_name(const VariableDescription& variable, LevelPartner partner);
// The row named `name`, or LEVEL_VARIABLE_COUNT for none.
size_t level_variable_row(std::string_view name);

// A per-level variable named at run time: its row (of LEVEL_VARIABLES or
// NAMED_LEVEL_VARIABLES) where it has one, else Argo's partner names made from its name and
// the shortest format, the fitted pane format and its name as its label. Its storage is
// the file's, known once read.
struct NamedVariable {
    std::string name, qc, adjusted, adjusted_qc, column, label;
    NumberFormat csv = SHORTEST_FORMAT;
    NumberFormat pane = FITTED_PANE_FORMAT;
};
NamedVariable describe_named_variable(std::string_view name);

// Variables named at run time (velmo-csv --variables, an export's go-on): at most
// NAMED_MOST names of letters, digits and '_' starting with a letter, each at most
// NAMED_NAME_LONGEST long, so that every partner's name fits NAMED_NAME_SIZE and the library's.
inline constexpr uint32_t NAMED_MOST = 16;
inline constexpr size_t NAMED_NAME_SIZE = 64;
inline constexpr size_t NAMED_NAME_LONGEST = 40;
// A sound name in `size` bytes (its terminator within them or not).
bool is_named_variable_name(const char* name, size_t size);
// The partners read beside each named variable.
inline constexpr uint32_t NAMED_ADJUSTED = 1;  // X_ADJUSTED
inline constexpr uint32_t NAMED_FLAGS = 2;     // X_QC, and X_ADJUSTED_QC with NAMED_ADJUSTED
inline constexpr uint32_t NAMED_MODES = 4;     // each one's mode, also without NAMED_ADJUSTED
