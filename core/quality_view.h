#pragma once
// The values that --adjusted and --qc show, one merge for velmo-csv and the viewer:
// the quality arrays a choice needs are read beside the levels and merged into the level
// arrays, so that everything drawn or written from those arrays shows the chosen values.

#include <cstdint>
#include <memory>
#include <string>

#include "argo/quality_reader.h"
#include "argo/read_failure.h"
#include "core/dataset.h"
#include "core/view_options.h"

class QualityData;  // core/quality_data.h

struct QualityChoice {
    // Mode A or D takes the *_ADJUSTED values and their flags: each variable's own mode
    // in an S-file (PARAMETER_DATA_MODE), else the profile's DATA_MODE.
    bool adjusted = false;
    bool flags = false;     // PRES_QC, TEMP_QC, PSAL_QC (and the adjusted ones with `adjusted`)
    // When not 0, each value whose flag is not one of these becomes MISSING_VALUE; needs `flags`.
    QcFlagSet kept = 0;
    // PRES_QC (and PRES_ADJUSTED_QC with `adjusted`) where the file has them, for the
    // automatic pressure axis; a file without them is read without them.
    bool pressure_flags = false;
    // The TEMP and PSAL places hold variables shown by name, merged on their own
    // (core/shown_levels.h): only PRES's partners are read, each where the file has them
    // (a B-file holds PRES alone).
    bool pressure_only = false;
    bool any() const { return adjusted || flags || kept != 0 || pressure_flags; }
};

// What the viewer's options choose.
QualityChoice view_quality_choice(const ViewOptions& options);

// The QualitySlot bits `choice` reads and needs.
uint32_t quality_slots(const QualityChoice& choice);
// Those it reads as well where the file has them.
uint32_t optional_quality_slots(const QualityChoice& choice);

struct QualityResult {
    int status = 0;  // 0 on success, 1 when the read failed
    ReadFailure failure;
};

// Reads into `quality` what `choice` needs of the loaded file, routed as its level read,
// and its optional arrays where the file has both of them.
QualityResult read_chosen_quality(const ProfileDataset& dataset, const QualityChoice& choice,
                                  QualityData& quality);
// Whether `quality` holds every array `choice` needs.
bool holds_chosen_quality(const QualityData& quality, const QualityChoice& choice);
// Merges `quality` into the level arrays of profiles first..last (0-based, inclusive): the
// adjusted values, and their flags over the raw flags, of each variable whose mode in the
// profile (QualitySlot QSLOT_ROW_MODES) is A or D; then,
// with `kept`, MISSING_VALUE for each value whose flag is not kept (a blank never is).
// The flags left in `quality` are those beside the merged values. False, changing
// nothing, when `quality` lacks an array `choice` needs.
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
// gives when it holds nothing usable, into all the profiles, and leaves in `kept` the
// flags beside the merged values, for the pressure axis; the caller then lets it go.
// Does nothing when the options need no quality arrays.
QualityResult merge_quality_for_view(ProfileDataset& dataset, const ViewOptions& options,
                                     std::shared_ptr<QualityData>& kept);
// The pressure flags beside the merged values; null when there are none (no quality
// read, or a file without PRES_QC).
const char* shown_pressure_flags(const QualityData* quality);

// The data mode of profile `profile` (0-based) as a CSV field shows it: DATA_MODE's letter
// where the file has one, else one letter per level variable in the table's order (an
// S-file: "DDA"), a blank for one that the profile does not name; "" for none.
std::string profile_data_mode(const LevelQualityArrays& quality, size_t profile);
