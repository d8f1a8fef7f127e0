#include "argo/level_reader.h"

#include "argo/header_reader.h"
#include "argo/nc_file.h"
#include "argo/probe.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>

namespace {

LevelRowsRead installed_rows_read = nullptr;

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
int first_attribute_value(int ncid, int varid, const char* name, T& value,
                          ReadFailure* failure) {
    nc_type type = NC_NAT;
    size_t length = 0;
    // Named "add_offset of TEMP", so a message says which variable lacks it.
    auto note = [&](FailureCause cause, int status = 0) {
        if (failure == nullptr) return 1;
        char variable[NC_MAX_NAME + 1] = "";
        nc_inq_varname(ncid, varid, variable);
        const std::string full = std::string(name) + " of " + variable;
        note_failure(failure, cause, full.c_str(), 0, 0, status);
        return 1;
    };
    if (int status = nc_inq_att(ncid, varid, name, &type, &length); status != NC_NOERR)
        return status == NC_ENOTATT ? note(FailureCause::AttributeMissing)
                                    : note(FailureCause::LibraryError, status);
    if (length == 0 || type == NC_CHAR || type == NC_STRING) return note(FailureCause::AttributeWrong);
    auto values = take<T>(length);
    if (!values) return note_failure(failure, FailureCause::OutOfMemory), 1;
    if (int status = get(ncid, varid, name, values.get()); status != NC_NOERR)
        return note(FailureCause::LibraryError, status);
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

int read_packed_variable(int ncid, int varid, const size_t start[2], const size_t edges[2], float* out,
                         ReadFailure* failure) {
    const size_t count = edges[0] * edges[1];
    // Every failure leaves the array all MISSING_VALUE, as a fill made before the
    // attributes are read would; a successful unpack writes every element itself.
    auto fail = [&] {
        std::fill(out, out + count, MISSING_VALUE);
        return 1;
    };
    short fill = 0;
    float scale = 0.0f, offset = 0.0f;
    if (first_attribute_value<short, nc_get_att_short>(ncid, varid, "_FillValue", fill, failure) != 0 ||
        first_attribute_value<float, nc_get_att_float>(ncid, varid, "scale_factor", scale, failure) != 0 ||
        first_attribute_value<float, nc_get_att_float>(ncid, varid, "add_offset", offset, failure) != 0) {
        return fail();
    }
    if (count == 0) return 0;
    auto table = take<float>(UNPACK_TABLE_SIZE);
    if (!table) return note_failure(failure, FailureCause::OutOfMemory), fail();
    // The stored values go into the back half of `out` itself, which saves a separate
    // buffer and its page faults. Unpacking runs front to back: element i (bytes 4i to
    // 4i + 3) ends before stored value i + 1 (from byte 2N + 2i + 2), so it only ever
    // overwrites values already taken.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    unsigned char* stored = bytes + 2 * count;
    if (int status = read_level_rows(ncid, varid, NC_SHORT, start[0], start[0] + edges[0], edges[1], stored);
        status != NC_NOERR)
        return library_failure(failure, ncid, varid, status), fail();
    build_unpack_table(fill, scale, offset, table.get());
    const float* lookup = table.get();
    for (size_t i = 0; i < count; ++i) {
        uint16_t bits;
        std::memcpy(&bits, stored + 2 * i, sizeof bits);
        out[i] = lookup[bits];
    }
    return 0;
}

// The dimension still has the length the arrays were made for.
int check_length(int ncid, const char* name, uint32_t expected, ReadFailure* failure) {
    size_t now = 0;
    if (dimension_length(ncid, name, now, failure) != 0) return 1;
    if (now == expected) return 0;
    note_failure(failure, FailureCause::DimensionChanged, name, static_cast<int64_t>(now), expected);
    return 1;
}

}  // namespace

int read_level_rows(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels, void* out) {
    if (installed_rows_read != nullptr) return installed_rows_read(ncid, varid, type, first, last, n_levels, out);
    const size_t start[2] = {first, 0}, count[2] = {last - first, n_levels};
    return type == NC_SHORT ? nc_get_vara_short(ncid, varid, start, count, static_cast<short*>(out))
                            : nc_get_vara_float(ncid, varid, start, count, static_cast<float*>(out));
}

void use_level_rows_read(LevelRowsRead read) { installed_rows_read = read; }

int read_level_variable(int ncid, int varid, uint32_t n_prof, uint32_t n_levels, float* out,
                        ReadFailure* failure, ProfileRange range) {
    nc_type type = NC_NAT;
    if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    if (type != NC_FLOAT && type != NC_SHORT)
        return variable_failure(failure, ncid, varid, FailureCause::WrongType, type);
    if (check_level_shape(ncid, varid, n_prof, n_levels) != 0)
        return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
    range = resolved_range(range, n_prof);
    if (range.first > range.last || range.last > n_prof) return note_failure(failure, FailureCause::ReaderBroken), 1;
    const size_t start[2] = {range.first, 0};
    const size_t edges[2] = {size_t{range.last} - range.first, n_levels};
    float* rows = out + size_t{range.first} * n_levels;
    // Each chunk is read once, whole, so the library's chunk cache would only hold
    // chunks already written out: without it a reader keeps one chunk at a time, not
    // every one it read. A classic file has no cache to drop.
    nc_set_var_chunk_cache(ncid, varid, 0, 0, 1.0f);
    if (type == NC_SHORT) return read_packed_variable(ncid, varid, start, edges, rows, failure);
    if (edges[0] * edges[1] == 0) return 0;
    const int status = read_level_rows(ncid, varid, NC_FLOAT, range.first, range.last, n_levels, rows);
    return status != NC_NOERR ? library_failure(failure, ncid, varid, status) : 0;
}

uint32_t level_chunk_profiles(int ncid, uint32_t n_prof) {
    uint64_t common = 1;
    uint32_t largest = 1;
    for (const VariableDescription& variable : LEVEL_VARIABLES) {
        int varid = 0, storage = NC_CONTIGUOUS, ndims = 0;
        size_t chunks[NC_MAX_VAR_DIMS] = {};
        if (nc_inq_varid(ncid, variable.name, &varid) != NC_NOERR ||
            nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 2 ||
            nc_inq_var_chunking(ncid, varid, &storage, chunks) != NC_NOERR || storage != NC_CHUNKED)
            continue;
        const uint32_t profiles = chunks[0] == 0 ? 1 : chunks[0] > n_prof ? std::max(n_prof, 1u) : static_cast<uint32_t>(chunks[0]);
        largest = std::max(largest, profiles);
        common = std::lcm(common, uint64_t{profiles});
    }
    return common <= std::max(n_prof, 1u) ? static_cast<uint32_t>(common) : largest;
}

int read_level_data(const char* path, uint32_t n_prof, uint32_t n_levels, const LevelOutputs& out,
                    ReadFailure* failure) {
    return read_level_share(path, n_prof, n_levels, true, ALL_LEVEL_VARIABLES, out, failure);
}

int read_level_share(const char* path, uint32_t n_prof, uint32_t n_levels, bool check_headers,
                     VariableSet which, const LevelOutputs& out, ReadFailure* failure, ProfileRange range) {
    int ncid = -1;
    if (open_for_levels(path, n_prof, check_headers, ncid, failure) != 0) return 1;
    OpenFile file(ncid);
    if (read_levels_from(ncid, n_prof, n_levels, which, out, failure, range) != 0) return 1;
    return file.close_noting(failure);
}

int open_for_levels(const char* path, uint32_t n_prof, bool check_headers, int& ncid_out, ReadFailure* failure) {
    // The file may have been replaced by a cut one since loading checked it.
    int ncid = -1;
    if (open_checked(path, ncid, failure) != 0) return 1;
    OpenFile file(ncid);

    if (check_length(ncid, "N_PROF", n_prof, failure) != 0) return 1;

    // The header variables are read again, as a check that the file is still whole,
    // and discarded.
    if (check_headers) {
        auto platform = take<int32_t>(n_prof);
        auto latitude = take<float>(n_prof);
        auto longitude = take<float>(n_prof);
        if (!platform || !latitude || !longitude)
            return note_failure(failure, FailureCause::OutOfMemory), 1;
        int platform_var = 0, latitude_var = 0, longitude_var = 0;
        if (variable_id(ncid, "PLATFORM_NUMBER", platform_var, failure) != 0 ||
            variable_id(ncid, "LATITUDE", latitude_var, failure) != 0 ||
            variable_id(ncid, "LONGITUDE", longitude_var, failure) != 0) {
            return 1;
        }
        if (read_platform_numbers(ncid, platform_var, n_prof, platform.get(), failure) != 0 ||
            read_profile_floats(ncid, latitude_var, n_prof, latitude.get(), failure) != 0 ||
            read_profile_floats(ncid, longitude_var, n_prof, longitude.get(), failure) != 0) {
            return 1;
        }
    }
    file.release();
    ncid_out = ncid;
    return 0;
}

int read_levels_from(int ncid, uint32_t n_prof, uint32_t n_levels, VariableSet which,
                     const LevelOutputs& out, ReadFailure* failure, ProfileRange range) {
    if (check_length(ncid, "N_PROF", n_prof, failure) != 0) return 1;
    if (check_length(ncid, "N_LEVELS", n_levels, failure) != 0) return 1;

    // Every variable is looked up before any is read, so that a missing one fails first,
    // in each share of a read side by side alike; PRES alone is read while the viewer shows
    // other variables in the places of TEMP and PSAL, which the file need not hold.
    const VariableSet looked_up = which == variable_bit(PRES) ? which : ALL_LEVEL_VARIABLES;
    std::array<int, LEVEL_VARIABLE_COUNT> varids{};
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        if ((looked_up & variable_bit(row)) && variable_id(ncid, LEVEL_VARIABLES[row].name, varids[row], failure) != 0)
            return 1;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        if ((which & variable_bit(row)) &&
            read_level_variable(ncid, varids[row], n_prof, n_levels, out[row], failure, range) != 0)
            return 1;
    return 0;
}
