/*
 * Turns the 32-bit level arrays of a viewer into the double arrays that the figure layouts read
 * through FigureData. Both classes widen the values into vectors they own, then point data_ into
 * those vectors and borrow the platform, latitude and longitude arrays as given. Those borrowed
 * arrays must therefore outlive the figure data. A second fill replaces the first, which ends any
 * pointer taken from data() before it.
 */
#include "figure/float_levels.h"

#include <cmath>
#include <new>

#include "argo/calendar.h"

#include "figure/figure_title.h"
#include "seawater/teos10.h"

namespace {

std::vector<double> widened(const float* values, uint32_t n) { return std::vector<double>(values, values + n); }

// Gives null when the name is not among the variables, which fill uses to refuse a T-S figure.
const float* levels_of(const OneProfileLevels& levels, const char* name) {
    for (const ProfileLevelValues& v : levels.variables)
        if (v.name == name) return v.values;
    return nullptr;
}

}  // namespace

bool OneProfileData::fill(FigureKind kind, const OneProfileLevels& levels) {
    const uint32_t n = levels.n_levels;
    data_ = {};
    values_.clear();
    pressure_ = widened(levels.pressure, n);
    if (kind == FigureKind::Ts) {
        const float* temp = levels_of(levels, "TEMP");
        const float* psal = levels_of(levels, "PSAL");
        if (temp == nullptr || psal == nullptr) return false;
        // A level lacking pressure, temperature or salinity keeps NaN, so theta stays level for
        // level with PSAL and pressure.
        std::vector<double> theta(n, NAN);
        for (uint32_t l = 0; l < n; ++l)
            if (is_data(pressure_[l]) && is_data(temp[l]) && is_data(psal[l]))
                theta[l] = theta_from_sp_t_p(psal[l], temp[l], pressure_[l]);
        values_.push_back(widened(psal, n));
        values_.push_back(std::move(theta));
        data_.variables = {{"PSAL", variable_label("PSAL"), values_[0].data()},
                           {"THETA", variable_label("THETA"), values_[1].data()}};
    } else {
        for (const ProfileLevelValues& v : levels.variables) values_.push_back(widened(v.values, n));
        for (size_t k = 0; k < levels.variables.size(); ++k)
            data_.variables.push_back({levels.variables[k].name, variable_label(levels.variables[k].name),
                                       values_[k].data()});
    }
    data_.n_prof = 1;
    data_.n_levels = n;
    data_.pressure = pressure_.data();
    data_.platform = levels.platform;
    data_.latitude = levels.latitude;
    data_.longitude = levels.longitude;
    return true;
}

bool FileFigureData::fill(const FileLevels& levels) {
    data_ = {};
    values_.clear();
    // One operand is widened first, since 70000 x 70000 would wrap in 32 bits.
    const size_t count = size_t{levels.n_prof} * levels.n_levels;
    try {
        pressure_.clear();
        if (levels.pressure != nullptr) pressure_.assign(levels.pressure, levels.pressure + count);
        for (const ProfileLevelValues& v : levels.variables) values_.emplace_back(v.values, v.values + count);
        days_.assign(levels.n_prof, NAN);
    } catch (const std::bad_alloc&) {
        // Releases whatever was allocated before the failure; data_ was emptied at the start, so
        // it points at none of it.
        pressure_ = {}, values_ = {}, days_ = {};
        return false;
    }
    if (levels.year != nullptr && levels.month != nullptr && levels.day != nullptr) {
        const int32_t epoch = day_number(1950, 1, 1);
        // Days count from 1950-01-01, which itself gives 0. A profile with year 0 or a month
        // outside 1..12 stays NaN.
        for (uint32_t p = 0; p < levels.n_prof; ++p)
            if (levels.year[p] != 0 && levels.month[p] >= 1 && levels.month[p] <= 12 && levels.day[p] >= 1)
                days_[p] = day_number(levels.year[p], levels.month[p], levels.day[p]) - epoch;
    }
    for (size_t k = 0; k < levels.variables.size(); ++k)
        data_.variables.push_back({levels.variables[k].name, variable_label(levels.variables[k].name), values_[k].data()});
    data_.n_prof = levels.n_prof;
    data_.n_levels = levels.n_levels;
    // An empty vector's data() need not be null, and layout_section tests for null to learn that
    // there is no pressure.
    data_.pressure = pressure_.empty() ? nullptr : pressure_.data();
    data_.juld = days_.data();
    data_.platform = levels.platform;
    data_.latitude = levels.latitude;
    data_.longitude = levels.longitude;
    return true;
}
