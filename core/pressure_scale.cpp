#include "core/pressure_scale.h"

#include <netcdf.h>

#include <cmath>

#include "argo/level_reader.h"

namespace {

// Raw float pressures keep the file's own fill: Argo's is MISSING_VALUE, and a variable
// without one reads as the library's default.
bool is_fill(float pressure) {
    return pressure == MISSING_VALUE || pressure == NC_FILL_FLOAT || !std::isfinite(pressure);
}

}  // namespace

int32_t pressure_max_holding(const float* pres, size_t count, const char* flags, QcFlagSet kept) {
    int32_t bottom = DEFAULT_PRESSURE_MAX;
    if (pres == nullptr) return bottom;
    for (size_t i = 0; i < count; ++i) {
        const float p = pres[i];
        if (is_fill(p) || (flags != nullptr && !keeps_flag(kept, flags[i]))) continue;
        // Each bound converts to float exactly, so "holds" is the exact comparison.
        while (p > static_cast<float>(bottom) && bottom < MOST_PRESSURE_MAX) bottom += 1000;
    }
    return bottom < MOST_PRESSURE_MAX ? bottom : MOST_PRESSURE_MAX;
}

void resolve_pressure_max(ViewOptions& options, const ProfileData& data, const char* pres_flags) {
    if (!options.pressure_auto) return;
    const size_t count = static_cast<size_t>(data.n_prof) * data.n_levels;
    // With --qc the values shown are those of its flags, and the axis is to hold them.
    const QcFlagSet counted = options.qc_kept != 0 ? options.qc_kept : ARGO_GOOD_FLAGS;
    options.pressure_max = pressure_max_holding(data.levels[PRES].get(), count, pres_flags, counted);
    options.pressure_auto = false;
}
