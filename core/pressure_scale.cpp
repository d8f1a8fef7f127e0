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

int32_t pressure_max_holding(const float* pres, size_t count) {
    int32_t bottom = DEFAULT_PRESSURE_MAX;
    if (pres == nullptr) return bottom;
    for (size_t i = 0; i < count; ++i) {
        const float p = pres[i];
        if (is_fill(p)) continue;
        // Each bound converts to float exactly, so "holds" is the exact comparison.
        while (p > static_cast<float>(bottom) && bottom < MOST_PRESSURE_MAX) bottom += 1000;
    }
    return bottom < MOST_PRESSURE_MAX ? bottom : MOST_PRESSURE_MAX;
}

void resolve_pressure_max(ViewOptions& options, const ProfileData& data) {
    if (!options.pressure_auto) return;
    const size_t count = static_cast<size_t>(data.n_prof) * data.n_levels;
    options.pressure_max = pressure_max_holding(data.levels.pres.get(), count);
    options.pressure_auto = false;
}
