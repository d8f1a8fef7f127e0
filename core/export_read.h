#pragma once
// velmo-csv's read of one file: the sizes, the header table, the levels and the quality
// arrays from one open of the file, with the checks and causes of the viewer's passes
// but without their repeated opens. Routed as the viewer's reads: a whole classic file in
// this process, any other in one reader process. Only level arrays as large as the
// viewer reads with readers side by side are read that way, after the rest.

#include <cstdint>
#include <functional>
#include <string>

#include "argo/read_failure.h"
#include "core/dataset.h"
#include "core/quality_data.h"

struct ExportNeeds {
    bool levels = false;       // every level variable of every profile
    uint32_t quality = 0;      // QualitySlot bits
    // Asked once the sizes are known and within the limits; false stops the read there.
    std::function<bool(uint32_t n_prof)> accept = nullptr;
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
