#pragma once
// velmo-csv's read of one file: the sizes, the header table, the levels and the quality
// arrays from one open of the file, with the checks and causes of the viewer's passes
// but without their repeated opens. Routed as the viewer's reads: a whole classic file in
// this process, any other in one reader process. Only level arrays as large as the
// viewer reads with readers side by side are read that way, after the rest.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "argo/read_failure.h"
#include "core/dataset.h"
#include "core/qc_flags.h"
#include "core/quality_data.h"

class SharedMemory;

// Per-level variables named at run time (velmo-csv --variables), read in the export's
// level pass beside or instead of the level rows, with the partners `partners` asks for
// (NAMED_ADJUSTED, NAMED_FLAGS of reader/protocol.h). Null where not read.
struct NamedLevels {
    std::vector<std::string> names;  // sound names (is_named_variable_name), at most NAMED_MOST
    uint32_t partners = 0;
    std::vector<double*> values, adjusted;
    std::vector<char*> qc, adjusted_qc;
    uint32_t doubles = 0;  // bit k: variable k is stored as doubles
    // With NAMED_ADJUSTED: each one's mode in each profile ('R', 'A', 'D' or ' '), that of
    // variable k in profile p at p * names.size() + k: per parameter in an S-file, else DATA_MODE's.
    char* modes = nullptr;
    // Where they lie: a reader's mapping, or this process's own memory.
    std::shared_ptr<SharedMemory> shared;
    std::unique_ptr<char[]> own;
};

// Takes the adjusted values and their flags where a variable's mode in profile p (0-based)
// is A or D (with `adjusted` and NAMED_ADJUSTED read), then, when `kept` is not 0, makes
// each value whose flag is not kept MISSING_VALUE (with NAMED_FLAGS read). In place, in
// `named`'s arrays, for profiles first..last (0-based).
void merge_named_levels(NamedLevels& named, bool adjusted, QcFlagSet kept, uint32_t n_levels, uint32_t first,
                        uint32_t last);

struct ExportNeeds {
    bool levels = false;       // every level variable of every profile
    uint32_t quality = 0;      // QualitySlot bits
    // Asked once the sizes are known and within the limits; false stops the read there.
    std::function<bool(uint32_t n_prof)> accept = nullptr;
    NamedLevels* named = nullptr;  // when not null and holding names, read them too
};

enum class ExportStage { Done, Load, Levels, Quality, NotAccepted };

struct ExportResult {
    ExportStage failed = ExportStage::Done;
    LoadResult load = LoadResult::Loaded;  // of a failed load
    ReadFailure failure;
};

// Fills `dataset` (sizes, table, and the levels when asked) and `quality` (the arrays of
// needs.quality, flags as every read leaves them).
ExportResult read_for_export(const std::string& path, const ExportNeeds& needs, ProfileDataset& dataset,
                             QualityData& quality);
