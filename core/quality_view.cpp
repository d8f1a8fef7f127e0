#include "core/quality_view.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "core/quality_data.h"

QualityChoice view_quality_choice(const ViewOptions& options) {
    return {.adjusted = options.adjusted,
            .flags = options.qc_kept != 0,
            .kept = options.qc_kept,
            .pressure_flags = options.pressure_auto};
}

uint32_t quality_slots(const QualityChoice& choice) {
    uint32_t wanted = 0;
    if (choice.adjusted)
        wanted |= 1u << QSLOT_DATA_MODE | 1u << QSLOT_PRES_ADJUSTED | 1u << QSLOT_TEMP_ADJUSTED |
                  1u << QSLOT_PSAL_ADJUSTED;
    if (choice.flags || choice.kept != 0) {
        wanted |= 1u << QSLOT_PRES_QC | 1u << QSLOT_TEMP_QC | 1u << QSLOT_PSAL_QC;
        if (choice.adjusted)
            wanted |= 1u << QSLOT_PRES_ADJUSTED_QC | 1u << QSLOT_TEMP_ADJUSTED_QC |
                      1u << QSLOT_PSAL_ADJUSTED_QC;
    }
    return wanted;
}

uint32_t optional_quality_slots(const QualityChoice& choice) {
    if (!choice.pressure_flags) return 0;
    uint32_t wanted = 1u << QSLOT_PRES_QC;
    if (choice.adjusted) wanted |= 1u << QSLOT_PRES_ADJUSTED_QC;
    return wanted & ~quality_slots(choice);
}

namespace {

// Whether `failure` is the absence of one of the `optional` slots' variables.
bool lacks_optional(const ReadFailure& failure, uint32_t optional) {
    if (failure.cause != FailureCause::VariableMissing) return false;
    const std::string_view name = failure.name;
    return ((optional & 1u << QSLOT_PRES_QC) != 0 && name == "PRES_QC") ||
           ((optional & 1u << QSLOT_PRES_ADJUSTED_QC) != 0 && name == "PRES_ADJUSTED_QC");
}

}  // namespace

QualityResult read_chosen_quality(const ProfileDataset& d, const QualityChoice& choice,
                                  QualityData& quality) {
    const uint32_t needed = quality_slots(choice), optional = optional_quality_slots(choice);
    QualityResult result;
    if (optional != 0) {
        result.status = quality.read(d.reader, d.path, d.n_prof, d.n_levels, needed | optional, &result.failure);
        if (result.status == 0 || !lacks_optional(result.failure, optional)) return result;
        // A file without one of them is read without both: raw flags say nothing of
        // adjusted values.
        result = {};
    }
    if (needed == 0) {
        quality.release();
        return result;
    }
    result.status = quality.read(d.reader, d.path, d.n_prof, d.n_levels, needed, &result.failure);
    return result;
}

bool holds_chosen_quality(const QualityData& quality, const QualityChoice& choice) {
    const LevelQualityArrays& q = quality.arrays().level;
    const void* slots[QSLOT_COUNT] = {q.data_mode, q.pres_adjusted, q.temp_adjusted, q.psal_adjusted,
                                      q.pres_qc, q.temp_qc, q.psal_qc, q.pres_adjusted_qc,
                                      q.temp_adjusted_qc, q.psal_adjusted_qc,
                                      quality.arrays().position_qc, quality.arrays().juld_qc,
                                      quality.arrays().cycle_number, quality.arrays().direction,
                                      quality.arrays().juld};
    const uint32_t wanted = quality_slots(choice);
    for (int slot = 0; slot < QSLOT_COUNT; ++slot)
        if ((wanted & 1u << slot) != 0 && slots[slot] == nullptr) return false;
    // Where adjusted values are taken, a raw flag array needs its adjusted partner.
    if (choice.adjusted && ((q.pres_qc && !q.pres_adjusted_qc) || (q.temp_qc && !q.temp_adjusted_qc) ||
                            (q.psal_qc && !q.psal_adjusted_qc)))
        return false;
    return true;
}

bool merge_chosen_quality(ProfileDataset& d, const QualityChoice& choice,
                          const QualityData& quality, uint32_t first, uint32_t last) {
    // No values, no arrays to merge into (an empty file's are never taken).
    if (d.n_prof == 0 || d.n_levels == 0) return true;
    float* values[3] = {d.levels.pres.get(), d.levels.temp.get(), d.levels.psal.get()};
    if (!values[0] || !values[1] || !values[2] || !holds_chosen_quality(quality, choice)) return false;
    const size_t n_levels = d.n_levels;
    const LevelQualityArrays& q = quality.arrays().level;
    const char* mode = q.data_mode;
    const float* adjusted[3] = {q.pres_adjusted, q.temp_adjusted, q.psal_adjusted};
    const char* adjusted_flags[3] = {q.pres_adjusted_qc, q.temp_adjusted_qc, q.psal_adjusted_qc};
    // Written in place: velmo-csv writes these flags beside the values.
    char* flags[3] = {q.pres_qc, q.temp_qc, q.psal_qc};
    for (size_t p = first; p <= last && p < d.n_prof; ++p) {
        const size_t base = p * n_levels;
        // The flags follow the values: adjusted ones where the adjusted values are taken.
        if (choice.adjusted && is_adjusted_mode(mode[p])) {
            for (int v = 0; v < 3; ++v) {
                std::memcpy(values[v] + base, adjusted[v] + base, n_levels * sizeof(float));
                if (flags[v]) std::memcpy(flags[v] + base, adjusted_flags[v] + base, n_levels);
            }
        }
        if (choice.kept == 0) continue;
        for (int v = 0; v < 3; ++v) {
            for (size_t i = base; i < base + n_levels; ++i) {
                if (!keeps_flag(choice.kept, flags[v][i])) values[v][i] = MISSING_VALUE;
            }
        }
    }
    return true;
}

QualityResult apply_chosen_quality(ProfileDataset& d, const QualityChoice& choice, uint32_t first,
                                   uint32_t last, QualityData& quality) {
    QualityResult result = read_chosen_quality(d, choice, quality);
    if (result.status == 0 && !merge_chosen_quality(d, choice, quality, first, last)) {
        // Only a dataset whose level arrays were never taken gets here.
        result.status = 1;
        note_failure(&result.failure, FailureCause::OutOfMemory);
    }
    return result;
}

QualityResult read_quality_at_load(const ProfileDataset& d, const ViewOptions& options,
                                   std::shared_ptr<QualityData>& kept) {
    kept.reset();
    const QualityChoice choice = view_quality_choice(options);
    if (!choice.any()) return {};
    auto quality = std::make_shared<QualityData>();
    QualityResult result = read_chosen_quality(d, choice, *quality);
    if (result.status == 0) kept = std::move(quality);
    return result;
}

QualityResult merge_quality_for_view(ProfileDataset& d, const ViewOptions& options,
                                     std::shared_ptr<QualityData>& kept) {
    const QualityChoice choice = view_quality_choice(options);
    if (!choice.any()) return {};
    const uint32_t last = d.n_prof == 0 ? 0 : d.n_prof - 1;
    if (kept && merge_chosen_quality(d, choice, *kept, 0, last)) return {};
    auto fresh = std::make_shared<QualityData>();
    QualityResult result = apply_chosen_quality(d, choice, 0, last, *fresh);
    if (result.status == 0) kept = std::move(fresh);
    return result;
}

const char* shown_pressure_flags(const QualityData* quality) {
    return quality != nullptr ? quality->arrays().level.pres_qc : nullptr;
}
