#pragma once
// The values that --adjusted and --qc=good show, one merge for velmo-csv and the viewer:
// the quality arrays a choice needs are read beside the levels and merged into the level
// arrays, so that everything drawn or written from those arrays shows the chosen values.

#include <cstdint>
#include <memory>

#include "argo/read_failure.h"
#include "core/dataset.h"
#include "core/view_options.h"

class QualityData;  // core/quality_data.h

struct QualityChoice {
    bool adjusted = false;  // DATA_MODE A or D takes the *_ADJUSTED values and their flags
    bool flags = false;     // PRES_QC, TEMP_QC, PSAL_QC (and the adjusted ones with `adjusted`)
    bool drop_bad = false;  // values flagged 3 or 4 become MISSING_VALUE; needs `flags`
    bool any() const { return adjusted || flags || drop_bad; }
};

// What the viewer's options choose.
QualityChoice view_quality_choice(const ViewOptions& options);

// The QualitySlot bits `choice` reads.
uint32_t quality_slots(const QualityChoice& choice);

struct QualityResult {
    int status = 0;  // 0 on success, 1 when the read failed
    ReadFailure failure;
};

// Reads into `quality` what `choice` needs of the loaded file, routed as its level read.
QualityResult read_chosen_quality(const ProfileDataset& dataset, const QualityChoice& choice,
                                  QualityData& quality);
// Whether `quality` holds every array `choice` needs.
bool holds_chosen_quality(const QualityData& quality, const QualityChoice& choice);
// Merges `quality` into the level arrays of profiles first..last (0-based, inclusive): the
// adjusted values, and their flags over the raw flags, where DATA_MODE is A or D; then,
// with drop_bad, MISSING_VALUE for each value flagged 3 or 4. The flags left in `quality`
// are those beside the merged values. False, changing nothing, when `quality` lacks an
// array `choice` needs.
bool merge_chosen_quality(ProfileDataset& dataset, const QualityChoice& choice,
                          const QualityData& quality, uint32_t first, uint32_t last);
// The read, then the merge.
QualityResult apply_chosen_quality(ProfileDataset& dataset, const QualityChoice& choice,
                                   uint32_t first, uint32_t last, QualityData& quality);

// The viewer reads its options' arrays for the whole file at loading, so that a file
// without them is refused there, and keeps them in `kept` (null when the options need
// none) for the first selection.
QualityResult read_quality_at_load(const ProfileDataset& dataset, const ViewOptions& options,
                                   std::shared_ptr<QualityData>& kept);
// After the level read of every profile: merges what `kept` holds, or what a fresh read
// gives when it holds nothing usable, into all the profiles, then lets `kept` go. Does
// nothing when the options need no quality arrays.
QualityResult merge_quality_for_view(ProfileDataset& dataset, const ViewOptions& options,
                                     std::shared_ptr<QualityData>& kept);
