#include "argo/header_reader.h"

#include <netcdf.h>

#include <memory>
#include <new>
#include <vector>

#include "argo/calendar.h"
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
    size_t values = 1, length = 1;
    for (int id : dimids) {
        if (nc_inq_dimlen(ncid, id, &length) != NC_NOERR) return shape;
        if (__builtin_mul_overflow(values, length, &values)) return shape;
    }
    return {true, values, length};
}

}  // namespace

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

int read_platform_numbers(int ncid, int varid, uint32_t n_prof, int32_t* platform) {
    const Shape shape = shape_of(ncid, varid);
    if (!shape.ok) return 1;
    const size_t text_size = static_cast<size_t>(n_prof) * PLATFORM_FIELD_SIZE;
    // Text only when it is n_prof fields of exactly 8 characters; a variable of
    // another shape goes on to the number read, which a text variable fails.
    if (shape.values == text_size && (n_prof == 0 || shape.last_length == PLATFORM_FIELD_SIZE)) {
        auto text = take<char>(text_size);
        if (!text) return 1;
        if (nc_get_var_text(ncid, varid, text.get()) == NC_NOERR) {
            for (uint32_t p = 0; p < n_prof; ++p)
                platform[p] = parse_platform_number(text.get() + static_cast<size_t>(p) * PLATFORM_FIELD_SIZE);
            return 0;
        }
    }
    if (shape.values != n_prof) return 1;
    return nc_get_var_int(ncid, varid, platform) == NC_NOERR ? 0 : 1;
}

int read_profile_floats(int ncid, int varid, uint32_t n_prof, float* out) {
    const Shape shape = shape_of(ncid, varid);
    if (!shape.ok || shape.values != n_prof) return 1;
    return nc_get_var_float(ncid, varid, out) == NC_NOERR ? 0 : 1;
}

int read_profile_headers(const char* path, uint32_t n_prof, int32_t* year, int32_t* month,
                         int32_t* day, int32_t* platform, float* latitude, float* longitude) {
    int ncid = -1;
    if (nc_open(path, NC_NOWRITE, &ncid) != NC_NOERR) return 1;
    OpenFile file(ncid);

    int dimid = -1;
    size_t file_prof = 0;
    if (nc_inq_dimid(ncid, "N_PROF", &dimid) != NC_NOERR) return 1;
    if (nc_inq_dimlen(ncid, dimid, &file_prof) != NC_NOERR) return 1;
    // The arrays were sized for n_prof; a file replaced since then is refused.
    if (file_prof != n_prof) return 1;

    auto juld = take<double>(n_prof);
    if (!juld) return 1;

    int juld_var = -1, platform_var = -1, latitude_var = -1, longitude_var = -1;
    if (nc_inq_varid(ncid, "JULD", &juld_var) != NC_NOERR ||
        nc_inq_varid(ncid, "PLATFORM_NUMBER", &platform_var) != NC_NOERR ||
        nc_inq_varid(ncid, "LATITUDE", &latitude_var) != NC_NOERR ||
        nc_inq_varid(ncid, "LONGITUDE", &longitude_var) != NC_NOERR) {
        return 1;
    }

    const Shape juld_shape = shape_of(ncid, juld_var);
    if (!juld_shape.ok || juld_shape.values != n_prof) return 1;
    if (nc_get_var_double(ncid, juld_var, juld.get()) != NC_NOERR) return 1;
    for (uint32_t p = 0; p < n_prof; ++p) {
        const CalendarDate date = date_from_juld(juld[p]);
        year[p] = date.year;
        month[p] = date.month;
        day[p] = date.day;
    }

    if (read_platform_numbers(ncid, platform_var, n_prof, platform) != 0) return 1;
    if (read_profile_floats(ncid, latitude_var, n_prof, latitude) != 0) return 1;
    if (read_profile_floats(ncid, longitude_var, n_prof, longitude) != 0) return 1;
    return file.close() != NC_NOERR ? 1 : 0;
}
