/*
 * Collects the units and fill value of a variable as stored, without interpreting them.
 * read_juld_units resets the result, takes the fill value if it can, then sorts the units
 * attribute by its type into text or not text; is_argo_days judges the result afterwards. A failed
 * read leaves the form Absent, which is_argo_days accepts, so the return value must be checked
 * first.
 */
#include "argo/juld_units.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>

#include "argo/nc_file.h"

namespace {

// Text kept as the caller sees it: trailing NULs, which C writers often count in an
// attribute's length, dropped.
void keep_text(JuldUnits& units, const char* text, size_t length) {
    while (length > 0 && text[length - 1] == '\0') --length;
    units.form = UnitsForm::Text;
    // The full length is recorded though the copy stops at 256 bytes, so a 300-byte text still
    // counts as 300 long.
    units.length = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
    std::memcpy(units.text, text, std::min(length, sizeof units.text));
}

int read_text(int ncid, int varid, size_t length, JuldUnits& units, ReadFailure* failure) {
    auto text = take<char>(length > 0 ? length : 1);
    if (!text) return note_failure(failure, FailureCause::OutOfMemory), 1;
    if (int status = nc_get_att_text(ncid, varid, "units", text.get()); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    keep_text(units, text.get(), length);
    return 0;
}

int read_string(int ncid, int varid, JuldUnits& units, ReadFailure* failure) {
    char* text = nullptr;
    if (int status = nc_get_att_string(ncid, varid, "units", &text); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    keep_text(units, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    // keep_text has copied the bytes, so the string the library allocated can go.
    nc_free_string(1, &text);
    return 0;
}

}  // namespace

int read_juld_units(int ncid, int varid, JuldUnits& units, ReadFailure* failure) {
    units = JuldUnits{};
    size_t fill_length = 0;
    double fill = 0;
    // The length is checked first because the library writes all values of the attribute and fill
    // holds one; on any mismatch or error the default stays.
    if (nc_inq_attlen(ncid, varid, "_FillValue", &fill_length) == NC_NOERR && fill_length == 1 &&
        nc_get_att_double(ncid, varid, "_FillValue", &fill) == NC_NOERR)
        units.fill = fill;

    nc_type type = NC_NAT;
    size_t length = 0;
    const int status = nc_inq_att(ncid, varid, "units", &type, &length);
    if (status == NC_ENOTATT) return 0;
    if (status != NC_NOERR) return library_failure(failure, ncid, varid, status);
    if (type == NC_CHAR) return read_text(ncid, varid, length, units, failure);
    // The library writes one pointer per string, and read_string has room for one.
    if (type == NC_STRING && length == 1) return read_string(ncid, varid, units, failure);
    units.form = UnitsForm::NotText;
    units.type = type;
    return 0;
}

bool is_argo_days(const JuldUnits& units) {
    // Leaves out the NUL that sizeof counts, giving 34.
    constexpr size_t argo_length = sizeof ARGO_JULD_UNITS - 1;
    return units.form == UnitsForm::Absent ||
           (units.form == UnitsForm::Text && units.length == argo_length &&
            std::memcmp(units.text, ARGO_JULD_UNITS, argo_length) == 0);
}
