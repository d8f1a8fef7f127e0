#include "argo/level_reader.h"

#include "argo/classic_file.h"
#include "argo/header_reader.h"
#include "argo/nc_file.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// One entry per possible stored 16-bit value, indexed by its bit pattern.
constexpr size_t UNPACK_TABLE_SIZE = 65536;

// The variable must be N_PROF x N_LEVELS of exactly the sizes the arrays were made for,
// so a whole-variable read fills them profile-major and never beyond their end.
int check_level_shape(int ncid, int varid, uint32_t n_prof, uint32_t n_levels) {
    int ndims = 0;
    if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 2) return 1;
    int dimids[2] = {0, 0};
    if (nc_inq_vardimid(ncid, varid, dimids) != NC_NOERR) return 1;
    int prof_dim = 0, levels_dim = 0;
    if (nc_inq_dimid(ncid, "N_PROF", &prof_dim) != NC_NOERR) return 1;
    if (nc_inq_dimid(ncid, "N_LEVELS", &levels_dim) != NC_NOERR) return 1;
    if (dimids[0] != prof_dim || dimids[1] != levels_dim) return 1;
    size_t prof_len = 0, levels_len = 0;
    if (nc_inq_dimlen(ncid, prof_dim, &prof_len) != NC_NOERR) return 1;
    if (nc_inq_dimlen(ncid, levels_dim, &levels_len) != NC_NOERR) return 1;
    return prof_len == n_prof && levels_len == n_levels ? 0 : 1;
}

// The first value of a numeric attribute; an empty or text attribute fails.
template <typename T, int (*get)(int, int, const char*, T*)>
int first_attribute_value(int ncid, int varid, const char* name, T& value) {
    nc_type type = NC_NAT;
    size_t length = 0;
    if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR) return 1;
    if (length == 0 || type == NC_CHAR || type == NC_STRING) return 1;
    auto values = take<T>(length);
    if (!values) return 1;
    if (get(ncid, varid, name, values.get()) != NC_NOERR) return 1;
    value = values[0];
    return 0;
}

// Rounds to the nearest float as IEEE does, overflow included, without a conversion
// of an out-of-range value.
float round_to_float(long double x) {
    constexpr long double max = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128: from here on rounding gives infinity.
    constexpr long double overflow = 0x1p128L - 0x1p103L;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    if (std::isnan(x)) return std::signbit(x) ? -nan : nan;
    long double magnitude = std::fabs(x);
    if (magnitude <= max) return static_cast<float>(x);
    float rounded = magnitude < overflow ? std::numeric_limits<float>::max()
                                         : std::numeric_limits<float>::infinity();
    return std::signbit(x) ? -rounded : rounded;
}

// r x scale is exact in the 64-bit significand; only the sum and the store round.
float unpack(int16_t stored, float scale, float offset) {
    long double value = static_cast<long double>(stored) * static_cast<long double>(scale) +
                        static_cast<long double>(offset);
    return round_to_float(value);
}

void build_unpack_table(int16_t fill, float scale, float offset, float* table) {
    for (size_t bits = 0; bits < UNPACK_TABLE_SIZE; ++bits) {
        table[bits] = unpack(static_cast<int16_t>(static_cast<uint16_t>(bits)), scale, offset);
    }
    table[static_cast<uint16_t>(fill)] = MISSING_VALUE;
}

int read_packed_variable(int ncid, int varid, size_t count, float* out) {
    // Every failure leaves the array all MISSING_VALUE, as a fill made before the
    // attributes are read would; a successful unpack writes every element itself.
    auto fail = [&] {
        std::fill(out, out + count, MISSING_VALUE);
        return 1;
    };
    short fill = 0;
    float scale = 0.0f, offset = 0.0f;
    if (first_attribute_value<short, nc_get_att_short>(ncid, varid, "_FillValue", fill) != 0 ||
        first_attribute_value<float, nc_get_att_float>(ncid, varid, "scale_factor", scale) != 0 ||
        first_attribute_value<float, nc_get_att_float>(ncid, varid, "add_offset", offset) != 0) {
        return fail();
    }
    if (count == 0) return 0;
    auto table = take<float>(UNPACK_TABLE_SIZE);
    if (!table) return fail();
    // The stored values go into the back half of `out` itself, which saves a separate
    // buffer and its page faults. Unpacking runs front to back: element i (bytes 4i to
    // 4i + 3) ends before stored value i + 1 (from byte 2N + 2i + 2), so it only ever
    // overwrites values already taken.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    unsigned char* stored = bytes + 2 * count;
    if (nc_get_var_short(ncid, varid, reinterpret_cast<short*>(stored)) != NC_NOERR) return fail();
    build_unpack_table(fill, scale, offset, table.get());
    const float* lookup = table.get();
    for (size_t i = 0; i < count; ++i) {
        uint16_t bits;
        std::memcpy(&bits, stored + 2 * i, sizeof bits);
        out[i] = lookup[bits];
    }
    return 0;
}

}  // namespace

int read_level_variable(int ncid, int varid, uint32_t n_prof, uint32_t n_levels, float* out) {
    nc_type type = NC_NAT;
    if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR) return 1;
    if (type != NC_FLOAT && type != NC_SHORT) return 1;
    if (check_level_shape(ncid, varid, n_prof, n_levels) != 0) return 1;
    const size_t count = static_cast<size_t>(n_prof) * n_levels;
    if (type == NC_SHORT) return read_packed_variable(ncid, varid, count, out);
    if (count == 0) return 0;
    return nc_get_var_float(ncid, varid, out) != NC_NOERR ? 1 : 0;
}

int read_level_data(const char* path, uint32_t n_prof, uint32_t n_levels, float* pres,
                    float* temp, float* psal) {
    return read_level_share(path, n_prof, n_levels, true, READ_PRES | READ_TEMP | READ_PSAL, pres,
                            temp, psal);
}

int read_level_share(const char* path, uint32_t n_prof, uint32_t n_levels, bool check_headers,
                     unsigned which, float* pres, float* temp, float* psal) {
    // The file may have been replaced by a cut one since loading checked it.
    if (!classic_file_is_whole(path)) return 1;
    int ncid = -1;
    if (nc_open(path, NC_NOWRITE, &ncid) != NC_NOERR) return 1;
    OpenFile file(ncid);

    size_t file_prof = 0;
    if (dimension_length(ncid, "N_PROF", file_prof) != 0 || file_prof != n_prof) return 1;

    // The header variables are read again, as a check that the file is still whole,
    // and discarded.
    if (check_headers) {
        auto platform = take<int32_t>(n_prof);
        auto latitude = take<float>(n_prof);
        auto longitude = take<float>(n_prof);
        if (!platform || !latitude || !longitude) return 1;
        int platform_var = 0, latitude_var = 0, longitude_var = 0;
        if (nc_inq_varid(ncid, "PLATFORM_NUMBER", &platform_var) != NC_NOERR ||
            nc_inq_varid(ncid, "LATITUDE", &latitude_var) != NC_NOERR ||
            nc_inq_varid(ncid, "LONGITUDE", &longitude_var) != NC_NOERR) {
            return 1;
        }
        if (read_platform_numbers(ncid, platform_var, n_prof, platform.get()) != 0 ||
            read_profile_floats(ncid, latitude_var, n_prof, latitude.get()) != 0 ||
            read_profile_floats(ncid, longitude_var, n_prof, longitude.get()) != 0) {
            return 1;
        }
    }

    size_t file_levels = 0;
    if (dimension_length(ncid, "N_LEVELS", file_levels) != 0 || file_levels != n_levels) {
        return 1;
    }

    int pres_var = 0, temp_var = 0, psal_var = 0;
    if (nc_inq_varid(ncid, "PRES", &pres_var) != NC_NOERR ||
        nc_inq_varid(ncid, "TEMP", &temp_var) != NC_NOERR ||
        nc_inq_varid(ncid, "PSAL", &psal_var) != NC_NOERR) {
        return 1;
    }
    if (((which & READ_PRES) && read_level_variable(ncid, pres_var, n_prof, n_levels, pres) != 0) ||
        ((which & READ_TEMP) && read_level_variable(ncid, temp_var, n_prof, n_levels, temp) != 0) ||
        ((which & READ_PSAL) && read_level_variable(ncid, psal_var, n_prof, n_levels, psal) != 0)) {
        return 1;
    }
    return file.close() != NC_NOERR ? 1 : 0;
}
