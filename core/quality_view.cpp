#include "core/quality_view.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "core/quality_data.h"

QualityChoice view_quality_choice(const ViewOptions& options) {
    return {.adjusted = options.adjusted,
            .flags = options.qc_kept != 0,
            .kept = options.qc_kept,
            .pressure_flags = options.pressure_auto,
            .pressure_only = !shows_table_variables(options)};
}

namespace {

// The bits of `partner` of every level variable.
uint32_t every_row(LevelPartner partner) {
    uint32_t bits = 0;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) bits |= quality_bit(partner, row);
    return bits;
}

// PRES's partners that `choice` reads.
uint32_t pressure_slots(const QualityChoice& choice) {
    uint32_t wanted = 0;
    if (choice.adjusted) wanted |= quality_bit(LevelPartner::Adjusted, PRES);
    if (choice.flags || choice.kept != 0 || choice.pressure_flags) {
        wanted |= quality_bit(LevelPartner::Qc, PRES);
        if (choice.adjusted) wanted |= quality_bit(LevelPartner::AdjustedQc, PRES);
    }
    return wanted;
}

}  // namespace

uint32_t quality_slots(const QualityChoice& choice) {
    if (choice.pressure_only) return choice.adjusted ? quality_bit(QSLOT_ROW_MODES) : 0;
    uint32_t wanted = 0;
    if (choice.adjusted) wanted |= quality_bit(QSLOT_ROW_MODES) | every_row(LevelPartner::Adjusted);
    if (choice.flags || choice.kept != 0) {
        wanted |= every_row(LevelPartner::Qc);
        if (choice.adjusted) wanted |= every_row(LevelPartner::AdjustedQc);
    }
    return wanted;
}

uint32_t optional_quality_slots(const QualityChoice& choice) {
    if (choice.pressure_only) return pressure_slots(choice);
    if (!choice.pressure_flags) return 0;
    uint32_t wanted = quality_bit(LevelPartner::Qc, PRES);
    if (choice.adjusted) wanted |= quality_bit(LevelPartner::AdjustedQc, PRES);
    return wanted & ~quality_slots(choice);
}

namespace {

// Whether `failure` is the absence of one of the `optional` slots' variables.
bool lacks_optional(const ReadFailure& failure, uint32_t optional) {
    if (failure.cause != FailureCause::VariableMissing) return false;
    const std::string_view name = failure.name;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        for (LevelPartner partner : LEVEL_PARTNERS)
            if ((optional & quality_bit(partner, row)) != 0 && name == partner_name(LEVEL_VARIABLES[row], partner))
                return true;
    return false;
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
    const uint32_t wanted = quality_slots(choice);
    // What quality_slots asks for is the row modes and level partners only.
    if ((wanted & quality_bit(QSLOT_ROW_MODES)) != 0 && q.row_modes == nullptr) return false;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        if (((wanted & quality_bit(LevelPartner::Adjusted, row)) != 0 && q.adjusted[row] == nullptr) ||
            ((wanted & quality_bit(LevelPartner::Qc, row)) != 0 && q.qc[row] == nullptr) ||
            ((wanted & quality_bit(LevelPartner::AdjustedQc, row)) != 0 && q.adjusted_qc[row] == nullptr))
            return false;
        // Where adjusted values are taken, a raw flag array needs its adjusted partner.
        if (choice.adjusted && q.qc[row] != nullptr && q.adjusted_qc[row] == nullptr) return false;
    }
    return true;
}

bool merge_chosen_quality(ProfileDataset& d, const QualityChoice& choice,
                          const QualityData& quality, uint32_t first, uint32_t last) {
    // No values, no arrays to merge into (an empty file's are never taken).
    if (d.n_prof == 0 || d.n_levels == 0) return true;
    if (!d.levels.all_taken() || !holds_chosen_quality(quality, choice)) return false;
    constexpr size_t rows = LEVEL_VARIABLE_COUNT;
    // The rows merged here: with variables shown by name in the TEMP and PSAL places, PRES alone.
    const size_t merged = choice.pressure_only ? PRES + 1 : rows;
    const size_t n_levels = d.n_levels;
    const LevelQualityArrays& q = quality.arrays().level;
    const char* modes = q.row_modes;
    const auto& adjusted = q.adjusted;
    const auto& adjusted_flags = q.adjusted_qc;
    // Written in place: velmo-csv writes these flags beside the values.
    const auto& flags = q.qc;
    for (size_t p = first; p <= last && p < d.n_prof; ++p) {
        const size_t base = p * n_levels;
        // The flags follow the values: adjusted ones where the adjusted values are taken,
        // each variable by its own mode in this profile.
        for (size_t v = 0; choice.adjusted && v < merged; ++v) {
            // A partner read only where the file has it may be missing.
            if (adjusted[v] == nullptr || !is_adjusted_mode(modes[p * rows + v])) continue;
            std::memcpy(d.levels[v].get() + base, adjusted[v] + base, n_levels * sizeof(float));
            if (flags[v]) std::memcpy(flags[v] + base, adjusted_flags[v] + base, n_levels);
        }
        if (choice.kept == 0) continue;
        for (size_t v = 0; v < merged; ++v) {
            if (flags[v] == nullptr) continue;
            float* values = d.levels[v].get();
            for (size_t i = base; i < base + n_levels; ++i) {
                if (!keeps_flag(choice.kept, flags[v][i])) values[i] = MISSING_VALUE;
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
    // Cleared first, so that a failed read or a choice needing nothing never leaves the arrays of
    // an earlier load behind.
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
    return quality != nullptr ? quality->arrays().level.qc[PRES] : nullptr;
}

std::string profile_data_mode(const LevelQualityArrays& q, size_t profile) {
    const char letter = q.data_mode != nullptr ? q.data_mode[profile] : '\0';
    if (letter > ' ' && letter <= '~' && letter != ',' && letter != '"') return std::string(1, letter);
    if (q.row_modes == nullptr) return {};
    std::string letters(q.row_modes + profile * LEVEL_VARIABLE_COUNT, LEVEL_VARIABLE_COUNT);
    return letters.find_first_not_of(' ') == std::string::npos ? std::string{} : letters;
}
