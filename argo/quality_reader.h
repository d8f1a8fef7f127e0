#pragma once
// Reads what Argo files keep beside the level values: DATA_MODE, the adjusted level
// variables and the quality flags. Plain functions on caller arrays; each opens the file
// once, reads only what the caller asks for, and closes it.
//
// Argo conventions taken here:
// - DATA_MODE is char (N_PROF), one character per profile: 'R' real time, 'A' real time
//   with adjustment, 'D' delayed mode. Any other character counts as real time.
// - A synthetic (S-) file gives each parameter its own mode instead: PARAMETER_DATA_MODE
//   is char (N_PROF x N_PARAM), its columns named per profile by STATION_PARAMETERS
//   (char N_PROF x N_PARAM x STRING16, blank-padded names). Where a file has both, they
//   win over DATA_MODE, being finer. A level variable absent from a profile's names has
//   the blank mode ' ', which counts as real time.
// - A quality flag is one char digit of Argo reference table 2 ('0' to '9'); every
//   other byte (the blank ' ' of an unset flag, a NUL of an unwritten variable) is
//   returned as ' '.
// - An adjusted value equal to its variable's _FillValue (NC_FILL_FLOAT when the
//   variable has none) is a fill and is stored as MISSING_VALUE (99999), as the level
//   reader does for packed fills. Packed adjusted variables unpack as raw ones do.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <array>

#include "argo/juld_units.h"
#include "argo/read_failure.h"
#include "variables/variables.h"

// Profile-major like LevelArrays: profile p, level l (1-based) at (p - 1) * n_levels + (l - 1).
// A null pointer means "not wanted"; its variable is not even looked up. The partners of
// each row of LEVEL_VARIABLES at its row: qc[PRES] is PRES_QC.
struct LevelQualityArrays {
    // n_prof characters. When `row_modes` is wanted too, a file without DATA_MODE leaves
    // them NUL instead of failing (an S-file names its modes per parameter only).
    char* data_mode = nullptr;
    // The mode of each row of LEVEL_VARIABLES in each profile, row `row` of profile p at
    // p * LEVEL_VARIABLE_COUNT + row: from PARAMETER_DATA_MODE where the file has it and
    // STATION_PARAMETERS, else DATA_MODE's letter in every row; 'R', 'A', 'D' or ' '.
    // Fails as DATA_MODE missing where the file has neither.
    char* row_modes = nullptr;
    std::array<float*, LEVEL_VARIABLE_COUNT> adjusted{};
    std::array<char*, LEVEL_VARIABLE_COUNT> qc{};
    std::array<char*, LEVEL_VARIABLE_COUNT> adjusted_qc{};
};

// The per-profile variables beside them, n_prof each; null where not wanted.
struct QualityArrays {
    LevelQualityArrays level;
    char* position_qc = nullptr;
    char* juld_qc = nullptr;
    int32_t* cycle_number = nullptr;  // a fill as MISSING_CYCLE
    char* direction = nullptr;        // 'A' ascending, 'D' descending, as stored
    double* juld = nullptr;           // as stored, in `juld_units`; a fill as NaN
    JuldUnits* juld_units = nullptr;  // with juld: where its units go, for the caller to convert
};
inline constexpr int32_t MISSING_CYCLE = 99999;

// Fills every non-null array of `out`. Fails with 1 when a wanted variable is missing,
// has another type or shape, or N_PROF / N_LEVELS differ from the sizes given. 0 on success.
// Each byte that is no digit made ' ', as every flag the readers return.
void as_flag_bytes(char* flags, size_t count);

// The variable's dimensions are exactly `names`, of the lengths the caller sized for:
// WrongShape, or DimensionChanged naming the dimension, otherwise. 0 on success.
int check_dimensions(int ncid, int varid, std::initializer_list<const char*> names,
                     std::initializer_list<size_t> lengths, ReadFailure* failure);
// A char variable of the given dimensions, `count` bytes into `out`; as flags, each byte
// that is no digit made ' '. 0 on success.
int read_chars(int ncid, const char* name, std::initializer_list<const char*> dims,
               std::initializer_list<size_t> lengths, size_t count, char* out, bool as_flags,
               ReadFailure* failure);

// Each byte that is no mode letter (R, A, D) made ' ', as the row modes come.
void as_mode_bytes(char* modes, size_t count);
// The mode of each of the `count` variables `names` in each profile of an open file, that
// of names[k] in profile p at p * count + k, as row_modes gives those of the level rows.
int read_variable_modes(int ncid, uint32_t n_prof, const char* const* names, size_t count, char* out,
                        ReadFailure* failure = nullptr);

int read_level_quality(const char* path, uint32_t n_prof, uint32_t n_levels,
                       const LevelQualityArrays& out, ReadFailure* failure = nullptr);

// POSITION_QC and JULD_QC, n_prof flags each (either may be null). 0 on success.
int read_profile_quality(const char* path, uint32_t n_prof, char* position_qc, char* juld_qc,
                         ReadFailure* failure = nullptr);

// Every wanted (non-null) array of `out` from one open of the file: the level arrays as
// read_level_quality, then the per-profile ones.
int read_quality(const char* path, uint32_t n_prof, uint32_t n_levels, const QualityArrays& out,
                 ReadFailure* failure = nullptr);
// The same on an open file, left open.
int read_quality_from(int ncid, uint32_t n_prof, uint32_t n_levels, const QualityArrays& out,
                      ReadFailure* failure = nullptr);

inline bool is_adjusted_mode(char data_mode) { return data_mode == 'A' || data_mode == 'D'; }
