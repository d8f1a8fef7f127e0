#pragma once
// The passes of the operations in OPERATION_PLANS (reader/protocol.h), written once for
// both places that run them: the reader process, into its caller's shared arrays, and the
// caller itself for a whole classic file, into its own.

#include <cstdint>
#include <vector>

#include "argo/juld_units.h"
#include "argo/level_reader.h"
#include "argo/named_reader.h"
#include "argo/quality_reader.h"
#include "argo/read_failure.h"
#include "reader/protocol.h"

// Where the passes write, in the address space of the process that runs them; null where
// an operation writes nothing.
struct PassArrays {
    double* juld = nullptr;  // as stored, in PassState::juld_units
    int32_t* platform = nullptr;
    float* latitude = nullptr;
    float* longitude = nullptr;
    LevelOutputs levels{};  // one per row of LEVEL_VARIABLES
    QualityArrays quality;
    // An export's named variables and their partners (ExportLayout::named); null where not read.
    double* named_values[NAMED_MOST] = {};
    double* named_adjusted[NAMED_MOST] = {};
    char* named_qc[NAMED_MOST] = {};
    char* named_adjusted_qc[NAMED_MOST] = {};
    char* named_modes = nullptr;  // n_prof x the named count, with their adjusted values
    char* level_names = nullptr;  // LEVEL_NAMES_SIZE bytes
};

// What the passes of one operation share.
struct PassState {
    ReaderRequest request;
    ReaderGoOn go_on;  // once the caller went on: the sizes the arrays were made for, an export's wants
    uint32_t n_prof = 0;  // what the file holds, as the passes found it
    uint32_t n_levels = 0;
    PassArrays arrays;
    // The caller has just found the file a whole classic one: an export opens it without
    // checking it again.
    bool checked_whole = false;
    int ncid = -1;  // an export's file, open from its first pass to its last
    ReadFailure failure;
    JuldUnits juld_units;  // of the JULD values written, once a pass has read them
    uint32_t named_doubles = 0;  // ReaderReport::named_doubles
    uint32_t chunk_profiles = 0;  // ReaderReport::chunk_profiles
};

// A whole classic file's level pass for several shares at once in this process, each
// state's request its share (a range, its variables) and all writing the same arrays:
// the reads side by side on threads of their own, each on an open of its own, the opens
// and closes on this one. Each state's result in `results`, once every thread has ended.
void pass_levels_side_by_side(std::vector<PassState>& shares, std::vector<int>& results);

// Where an export's named arrays lie in memory at `base` laid out by `layout`.
void place_named_arrays(PassArrays& arrays, char* base, const NamedLayout& layout, uint32_t named_count,
                        uint32_t named_partners);

// The reader's side: maps the caller's memfd `fd` and places the arrays of `state`'s
// operation in it, as its plan's `arrays` lays them out; false when the memfd is not of
// the size they need, or what the caller asks is out of range.
bool map_caller_arrays(PassState& state, int fd);
