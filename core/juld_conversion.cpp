#include "core/juld_conversion.h"

#include <udunits2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "argo/calendar.h"

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// Longer time units than a week are the mean months and years of udunits, which would
// put dates off by days from the calendar's.
constexpr double LONGEST_TIME_UNIT = 7 * SECONDS_PER_DAY;

// udunits keeps global state and is not thread-safe: every use holds this lock.
std::mutex udunits_lock;

// The unit system and the unit every JULD is converted to. Seconds rather than days: a
// whole number of seconds, minutes or hours since midnight then gives exactly its whole
// day, which a direct conversion to days misses by a rounding now and then.
struct UnitSystem {
    ut_system* system = nullptr;
    ut_unit* second = nullptr;
    ut_unit* target = nullptr;
};

// Loaded on first use only, so that Argo's own units never read the database.
const UnitSystem* unit_system() {
    static UnitSystem loaded;
    if (loaded.target != nullptr) return &loaded;
    ut_set_error_message_handler(ut_ignore);
    if (loaded.system == nullptr) loaded.system = ut_read_xml(nullptr);
    if (loaded.system == nullptr) return nullptr;
    loaded.second = ut_get_unit_by_name(loaded.system, "second");
    loaded.target = ut_parse(loaded.system, "seconds since 1950-01-01 00:00:00 UTC", UT_ASCII);
    return loaded.second != nullptr && loaded.target != nullptr ? &loaded : nullptr;
}

// The time unit of a timestamp unit ("hours" of "hours since 2000-01-01"); null for any
// other kind of unit.
const ut_unit* time_unit_of(const ut_unit* unit) {
    struct Found {
        const ut_unit* time_unit = nullptr;
    } found;
    ut_visitor visitor{};
    visitor.visit_basic = [](const ut_unit*, void*) { return UT_SUCCESS; };
    visitor.visit_product = [](const ut_unit*, int, const ut_unit* const*, const int*, void*) { return UT_SUCCESS; };
    visitor.visit_galilean = [](const ut_unit*, double, const ut_unit*, double, void*) { return UT_SUCCESS; };
    visitor.visit_timestamp = [](const ut_unit*, const ut_unit* time_unit, double, void* arg) {
        static_cast<Found*>(arg)->time_unit = time_unit;
        return UT_SUCCESS;
    };
    visitor.visit_logarithmic = [](const ut_unit*, double, const ut_unit*, void*) { return UT_SUCCESS; };
    if (ut_accept_visitor(unit, &visitor, &found) != UT_SUCCESS) return nullptr;
    return found.time_unit;
}

// A time unit of up to a week, in seconds: positive and no longer than a week.
bool is_plain_time_unit(const UnitSystem& s, const ut_unit* time_unit) {
    if (time_unit == nullptr || !ut_are_convertible(time_unit, s.second)) return false;
    cv_converter* to_seconds = ut_get_converter(const_cast<ut_unit*>(time_unit), s.second);
    if (to_seconds == nullptr) return false;
    const double length = cv_convert_double(to_seconds, 1.0) - cv_convert_double(to_seconds, 0.0);
    cv_free(to_seconds);
    return length > 0 && length <= LONGEST_TIME_UNIT;
}

int refuse(ReadFailure* failure, FailureCause cause, const JuldUnits& units) {
    note_failure(failure, cause, printable_units(units, sizeof failure->name - 1).c_str(),
                 units.form == UnitsForm::NotText ? units.type : 0);
    return 1;
}

// The units text, whole and without NULs or surrounding blanks, as udunits parses it;
// false when there is none such.
bool units_text(const JuldUnits& units, std::string& text) {
    if (units.form != UnitsForm::Text || units.length > sizeof units.text) return false;
    text.assign(units.text, units.length);
    if (text.find('\0') != std::string::npos) return false;
    ut_trim(text.data(), UT_ASCII);
    text.resize(std::strlen(text.c_str()));
    return true;
}

int convert(double* values, size_t count, const JuldUnits& units, ReadFailure* failure) {
    std::string text;
    if (!units_text(units, text)) return refuse(failure, FailureCause::JuldUnitsUnreadable, units);
    const std::lock_guard<std::mutex> hold(udunits_lock);
    const UnitSystem* s = unit_system();
    if (s == nullptr) return refuse(failure, FailureCause::UnitDatabaseMissing, units);
    ut_unit* unit = ut_parse(s->system, text.c_str(), UT_ASCII);
    if (unit == nullptr) return refuse(failure, FailureCause::JuldUnitsUnreadable, units);
    cv_converter* to_target = nullptr;
    if (is_plain_time_unit(*s, time_unit_of(unit)) && ut_are_convertible(unit, s->target))
        to_target = ut_get_converter(unit, s->target);
    ut_free(unit);
    if (to_target == nullptr) return refuse(failure, FailureCause::JuldUnitsNotTime, units);
    for (size_t i = 0; i < count; ++i) {
        if (values[i] == units.fill)
            values[i] = ARGO_JULD_FILL;
        else
            values[i] = cv_convert_double(to_target, values[i]) / SECONDS_PER_DAY;
    }
    cv_free(to_target);
    return 0;
}

}  // namespace

int julds_as_argo_days(double* values, size_t count, const JuldUnits& units, ReadFailure* failure) {
    if (is_argo_days(units)) return 0;
    return convert(values, count, units, failure);
}

int dates_of_julds(double* juld, uint32_t n_prof, const JuldUnits& units, int32_t* year, int32_t* month,
                   int32_t* day, ReadFailure* failure) {
    if (julds_as_argo_days(juld, n_prof, units, failure) != 0) return 1;
    for (uint32_t p = 0; p < n_prof; ++p) {
        const CalendarDate date = date_from_juld(juld[p]);
        year[p] = date.year;
        month[p] = date.month;
        day[p] = date.day;
    }
    return 0;
}

std::string printable_units(const JuldUnits& units, size_t room) {
    if (units.form != UnitsForm::Text) return {};
    const size_t kept = std::min<size_t>(units.length, sizeof units.text);
    std::string shown;
    size_t fits_cut = 0;  // the length of `shown` that still leaves room for "..."
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char c = static_cast<unsigned char>(units.text[i]);
        char piece[8] = {static_cast<char>(c), '\0'};
        if (c == '"' || c == '\\')
            piece[0] = '\\', piece[1] = static_cast<char>(c), piece[2] = '\0';
        else if (c < 0x20 || c > 0x7e)
            std::snprintf(piece, sizeof piece, "\\x%02x", c);
        shown += piece;
        if (shown.size() + 3 <= room) fits_cut = shown.size();
    }
    if (kept == units.length && shown.size() <= room) return shown;
    shown.resize(fits_cut);
    return shown + "...";
}
