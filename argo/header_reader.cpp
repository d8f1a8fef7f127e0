/*
 * Fills caller arrays, one element per profile, from a netCDF file. The library's whole-variable
 * reads write as many values as the variable holds, so shape_of counts them first and the count is
 * compared with n_prof. Reading by path wraps the work on an open file, which checks N_PROF, finds
 * the variables, then reads JULD with its units, the platform numbers and the positions, in that
 * order. The first failure ends the read, and arrays filled before it stay filled.
 */
#include "argo/header_reader.h"

#include <netcdf.h>

#include <memory>
#include <new>
#include <vector>

#include "argo/nc_file.h"

namespace {

struct Shape {
    bool ok = false;
    size_t values = 0;
    size_t last_length = 0;  // length of the last dimension; 1 for a scalar
};

// The number of values of a variable, so that no read writes past storage sized for
// N_PROF profiles.
Shape shape_of(int ncid, int varid) {
    Shape shape;
    int ndims = 0;
    if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims < 0) return shape;
    std::vector<int> dimids(static_cast<size_t>(ndims));
    if (ndims > 0 && nc_inq_vardimid(ncid, varid, dimids.data()) != NC_NOERR) return shape;
    // A scalar skips the loop and counts as one value, so it passes for a file of one profile; 3 x
    // 8 gives values 24 and last_length 8.
    size_t values = 1, length = 1;
    for (int id : dimids) {
        if (nc_inq_dimlen(ncid, id, &length) != NC_NOERR) return shape;
        // A wrapped product could equal n_prof while the library writes far more.
        if (__builtin_mul_overflow(values, length, &values)) return shape;
    }
    return {true, values, length};
}

}  // namespace

// Skips leading blanks, takes at most one sign, then digits up to the first other character: "
// -12A  " gives -12, and a blank field gives 0.
int32_t parse_platform_number(const char* field) {
    int i = 0;
    auto is_space = [](unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); };
    while (i < PLATFORM_FIELD_SIZE && is_space(static_cast<unsigned char>(field[i]))) ++i;
    bool negative = false;
    if (i < PLATFORM_FIELD_SIZE && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int32_t value = 0;  // at most 8 digits: 99,999,999 fits
    while (i < PLATFORM_FIELD_SIZE && field[i] >= '0' && field[i] <= '9') value = value * 10 + (field[i++] - '0');
    return negative ? -value : value;
}

int read_platform_numbers(int ncid, int varid, uint32_t n_prof, int32_t* platform,
                          ReadFailure* failure) {
    const Shape shape = shape_of(ncid, varid);
    if (!shape.ok) return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
    // Widened before the product: in 32 bits, 536,870,912 profiles would already wrap to 0.
    const size_t text_size = static_cast<size_t>(n_prof) * PLATFORM_FIELD_SIZE;
    // Text only when it is n_prof fields of exactly 8 characters; a variable of
    // another shape goes on to the number read, which a text variable fails.
    if (shape.values == text_size && (n_prof == 0 || shape.last_length == PLATFORM_FIELD_SIZE)) {
        auto text = take<char>(text_size);
        if (!text) return note_failure(failure, FailureCause::OutOfMemory), 1;
        // A failed text read is not reported itself; it falls through to the count below, where 8
        // * n_prof values are refused as the wrong shape unless n_prof is 0.
        if (nc_get_var_text(ncid, varid, text.get()) == NC_NOERR) {
            for (uint32_t p = 0; p < n_prof; ++p)
                platform[p] = parse_platform_number(text.get() + static_cast<size_t>(p) * PLATFORM_FIELD_SIZE);
            return 0;
        }
    }
    if (shape.values != n_prof) return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
    const int status = nc_get_var_int(ncid, varid, platform);
    return status == NC_NOERR ? 0 : library_failure(failure, ncid, varid, status);
}

int read_profile_floats(int ncid, int varid, uint32_t n_prof, float* out, ReadFailure* failure) {
    const Shape shape = shape_of(ncid, varid);
    if (!shape.ok || shape.values != n_prof)
        return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
    // The library converts other numeric types to float and returns an error for text or for a
    // value outside float's range, which fails the read.
    const int status = nc_get_var_float(ncid, varid, out);
    return status == NC_NOERR ? 0 : library_failure(failure, ncid, varid, status);
}

int read_profile_headers(const char* path, uint32_t n_prof, double* juld, JuldUnits& juld_units,
                         int32_t* platform, float* latitude, float* longitude, ReadFailure* failure) {
    int ncid = -1;
    if (int status = nc_open(path, NC_NOWRITE, &ncid); status != NC_NOERR)
        return note_open_failure(failure, path, status), 1;
    OpenFile file(ncid);
    if (read_headers_from(ncid, n_prof, juld, juld_units, platform, latitude, longitude, failure) != 0) return 1;
    // The result of the close becomes the result of the read, so a failing close fails it even
    // with the arrays filled.
    return file.close_noting(failure);
}

int read_headers_from(int ncid, uint32_t n_prof, double* juld, JuldUnits& juld_units, int32_t* platform,
                      float* latitude, float* longitude, ReadFailure* failure) {
    size_t file_prof = 0;
    if (dimension_length(ncid, "N_PROF", file_prof, failure) != 0) return 1;
    // The arrays were sized for n_prof; a file replaced since then is refused.
    if (file_prof != n_prof) {
        note_failure(failure, FailureCause::DimensionChanged, "N_PROF",
                     static_cast<int64_t>(file_prof), n_prof);
        return 1;
    }

    int juld_var = -1, platform_var = -1, latitude_var = -1, longitude_var = -1;
    // All four are found before the first read, so a missing variable leaves the outputs
    // untouched.
    if (variable_id(ncid, "JULD", juld_var, failure) != 0 ||
        variable_id(ncid, "PLATFORM_NUMBER", platform_var, failure) != 0 ||
        variable_id(ncid, "LATITUDE", latitude_var, failure) != 0 ||
        variable_id(ncid, "LONGITUDE", longitude_var, failure) != 0) {
        return 1;
    }

    const Shape juld_shape = shape_of(ncid, juld_var);
    if (!juld_shape.ok || juld_shape.values != n_prof)
        return variable_failure(failure, ncid, juld_var, FailureCause::WrongShape);
    if (read_juld_units(ncid, juld_var, juld_units, failure) != 0) return 1;
    // Without profiles juld is not touched, though its units have been read above.
    if (n_prof > 0) {
        if (int status = nc_get_var_double(ncid, juld_var, juld); status != NC_NOERR)
            return library_failure(failure, ncid, juld_var, status);
    }

    if (read_platform_numbers(ncid, platform_var, n_prof, platform, failure) != 0) return 1;
    if (read_profile_floats(ncid, latitude_var, n_prof, latitude, failure) != 0) return 1;
    return read_profile_floats(ncid, longitude_var, n_prof, longitude, failure);
}
