/*
 * Reads level variables picked by name while the program runs, and lists the names a file offers.
 * A read of values checks name, type, dimensions and fill in that order before the bulk read, so a
 * variable that fails a check leaves the caller's array untouched. Fills then become MISSING_VALUE
 * in place. The value and flag reads work on a file the caller has opened and leave it open, while
 * the listing opens and closes its own.
 */
#include "argo/named_reader.h"

#include <netcdf.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "argo/level_reader.h"
#include "argo/nc_file.h"
#include "argo/probe.h"
#include "argo/quality_reader.h"

namespace {

// N_PROF x N_LEVELS of exactly the sizes the arrays were made for.
int check_level_dimensions(int ncid, int varid, uint32_t n_prof, uint32_t n_levels, ReadFailure* failure) {
    return check_dimensions(ncid, varid, {"N_PROF", "N_LEVELS"}, {n_prof, n_levels}, failure);
}

// The variable's _FillValue, or the library's default for its type without one.
bool fill_of(int ncid, int varid, nc_type type, double& fill) {
    // False means the attribute exists but is no single number; a variable without it succeeds
    // with the default.
    nc_type att_type = NC_NAT;
    size_t length = 0;
    if (nc_inq_att(ncid, varid, "_FillValue", &att_type, &length) != NC_NOERR) {
        fill = type == NC_DOUBLE ? NC_FILL_DOUBLE : static_cast<double>(NC_FILL_FLOAT);
        return true;
    }
    if (length != 1 || att_type == NC_CHAR || att_type == NC_STRING) return false;
    return nc_get_att_double(ncid, varid, "_FillValue", &fill) == NC_NOERR;
}

}  // namespace

int read_named_values(int ncid, const char* name, uint32_t n_prof, uint32_t n_levels, double* out,
                      bool& is_double, ReadFailure* failure) {
    int varid = -1;
    if (variable_id(ncid, name, varid, failure) != 0) return 1;
    nc_type type = NC_NAT;
    if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    if (type != NC_FLOAT && type != NC_DOUBLE)
        return variable_failure(failure, ncid, varid, FailureCause::WrongType, type);
    if (check_level_dimensions(ncid, varid, n_prof, n_levels, failure) != 0) return 1;
    is_double = type == NC_DOUBLE;
    double fill = 0.0;
    if (!fill_of(ncid, varid, type, fill)) {
        const std::string full = std::string("_FillValue of ") + name;
        note_failure(failure, FailureCause::AttributeWrong, full.c_str());
        return 1;
    }
    // Widened before multiplying: 100000 profiles of 50000 levels are 5000000000 values, which a
    // 32-bit product would turn into 705032704.
    const size_t count = static_cast<size_t>(n_prof) * n_levels;
    if (count == 0) return 0;
    if (int status = nc_get_var_double(ncid, varid, out); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    const bool nan_fill = std::isnan(fill);
    for (size_t i = 0; i < count; ++i)
        if (out[i] == fill || (nan_fill && std::isnan(out[i]))) out[i] = MISSING_VALUE;
    return 0;
}

int read_named_flags(int ncid, const char* name, uint32_t n_prof, uint32_t n_levels, char* out,
                     ReadFailure* failure) {
    return read_chars(ncid, name, {"N_PROF", "N_LEVELS"}, {n_prof, n_levels}, static_cast<size_t>(n_prof) * n_levels,
                      out, true, failure);
}

namespace {

bool is_partner_name(std::string_view name) {
    // The name must be longer than the suffix, so TEMP_QC is a partner while a variable called
    // just _QC is not.
    for (std::string_view suffix : {"_QC", "_ADJUSTED", "_ADJUSTED_ERROR"})
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
    return false;  // *_ADJUSTED_QC ends in _QC
}

bool is_level_variable(int ncid, int varid) {
    nc_type type = NC_NAT;
    int ndims = 0;
    // A failed inquiry counts as no level variable, so the listing skips it instead of failing as
    // a whole. The number of dimensions is settled before their ids are fetched, since dims has
    // room for two.
    if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR || (type != NC_FLOAT && type != NC_DOUBLE)) return false;
    if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 2) return false;
    int dims[2];
    char first[NC_MAX_NAME + 1], second[NC_MAX_NAME + 1];
    if (nc_inq_vardimid(ncid, varid, dims) != NC_NOERR || nc_inq_dimname(ncid, dims[0], first) != NC_NOERR ||
        nc_inq_dimname(ncid, dims[1], second) != NC_NOERR)
        return false;
    return std::strcmp(first, "N_PROF") == 0 && std::strcmp(second, "N_LEVELS") == 0;
}

}  // namespace

int list_level_variables(const char* path, char* out, size_t size, ReadFailure* failure) {
    std::memset(out, 0, size);
    int ncid = -1;
    if (open_checked(path, ncid, failure) != 0) return 1;
    int count = 0;
    if (int status = nc_inq_nvars(ncid, &count); status != NC_NOERR) {
        library_failure(failure, ncid, -1, status);
        nc_close(ncid);
        return 1;
    }
    size_t at = 0;
    for (int varid = 0; varid < count; ++varid) {
        char name[NC_MAX_NAME + 1];
        if (nc_inq_varname(ncid, varid, name) != NC_NOERR || is_partner_name(name) || !is_level_variable(ncid, varid))
            continue;
        const size_t length = std::strlen(name);
        // With size 10, PRES and TEMP take bytes 0 to 4 and 5 to 9, each with its NUL from the
        // memset, and PSAL would need 15, so it is left out. The loop goes on because a shorter
        // later name may still fit.
        if (at + length + 1 > size) continue;
        std::memcpy(out + at, name, length);
        at += length + 1;
    }
    return close_file(ncid, failure);
}
