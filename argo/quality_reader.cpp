/*
 * Fills the quality arrays a caller supplies from one netCDF file: modes, adjusted values, flags,
 * cycle numbers, directions and dates. A null array is passed over, so a request pays only for
 * what it names. The entry points that take a path end in read_quality, which opens the file and
 * hands its id to read_quality_from; that runs the level reads first and the per-profile reads
 * second. The first failure ends the run, and arrays filled before it keep their contents, so they
 * count only when the result is 0.
 */
#include "argo/quality_reader.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "argo/level_reader.h"
#include "argo/nc_file.h"
#include "argo/probe.h"

// Both lists need the same number of entries, outermost dimension first. A different dimension is
// WrongShape, while the right one with another length is DimensionChanged: with arrays made for
// 100 profiles and 101 now in the file, it notes 101 and 100 under the dimension's name. This has
// to come before a whole-variable read, because the library writes as many values as the file
// holds, whatever room the array has.
int check_dimensions(int ncid, int varid, std::initializer_list<const char*> names,
                     std::initializer_list<size_t> lengths, ReadFailure* failure) {
    int ndims = 0;
    int dimids[NC_MAX_VAR_DIMS];
    if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR ||
        ndims != static_cast<int>(names.size()) ||
        nc_inq_vardimid(ncid, varid, dimids) != NC_NOERR) {
        return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
    }
    auto length = lengths.begin();
    int i = 0;
    for (const char* name : names) {
        int expected = -1;
        size_t found = 0;
        // Ids are compared as well as lengths, so another dimension that happens to be equally
        // long is refused.
        if (nc_inq_dimid(ncid, name, &expected) != NC_NOERR || dimids[i] != expected ||
            nc_inq_dimlen(ncid, expected, &found) != NC_NOERR) {
            return variable_failure(failure, ncid, varid, FailureCause::WrongShape);
        }
        if (found != *length) {
            note_failure(failure, FailureCause::DimensionChanged, name, static_cast<int64_t>(found),
                         static_cast<int64_t>(*length));
            return 1;
        }
        ++i;
        ++length;
    }
    return 0;
}

// count must be the product of lengths: it decides whether there is anything to read and how many
// bytes are cleaned as flags, while the library takes its extent from the file.
int read_chars(int ncid, const char* name, std::initializer_list<const char*> dims,
               std::initializer_list<size_t> lengths, size_t count, char* out, bool as_flags,
               ReadFailure* failure) {
    int varid = -1;
    if (variable_id(ncid, name, varid, failure) != 0) return 1;
    nc_type type = NC_NAT;
    if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    if (type != NC_CHAR) return variable_failure(failure, ncid, varid, FailureCause::WrongType, type);
    if (check_dimensions(ncid, varid, dims, lengths, failure) != 0) return 1;
    // An empty variable still has to pass the checks, then succeeds without touching out, which
    // may be null here.
    if (count == 0) return 0;
    if (int status = nc_get_var_text(ncid, varid, out); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    if (as_flags) as_flag_bytes(out, count);
    return 0;
}

namespace {

// The fill of a float variable: its _FillValue, or the library's default without one.
bool float_fill(int ncid, int varid, float& fill) {
    nc_type type = NC_NAT;
    size_t length = 0;
    if (nc_inq_att(ncid, varid, "_FillValue", &type, &length) != NC_NOERR) {
        fill = NC_FILL_FLOAT;
        return true;
    }
    // A fill that is text or not exactly one value is an error. Using the default instead could
    // let the file's fills pass as measurements.
    if (length != 1 || type == NC_CHAR || type == NC_STRING) return false;
    return nc_get_att_float(ncid, varid, "_FillValue", &fill) == NC_NOERR;
}

int read_adjusted(int ncid, const char* name, uint32_t n_prof, uint32_t n_levels, float* out,
                  ReadFailure* failure) {
    int varid = -1;
    if (variable_id(ncid, name, varid, failure) != 0) return 1;
    if (read_level_variable(ncid, varid, n_prof, n_levels, out, failure) != 0) return 1;
    nc_type type = NC_NAT;
    if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    if (type != NC_FLOAT) return 0;  // packed: the unpacking already marked its fills
    float fill = 0.0f;
    if (!float_fill(ncid, varid, fill)) {
        // The prefix is 14 characters long, so the variable's name starts on its NUL. The 16 extra
        // bytes cover the prefix and the name's own NUL, with one left over.
        char full[NC_MAX_NAME + 16] = "_FillValue of ";
        nc_inq_varname(ncid, varid, full + 14);
        note_failure(failure, FailureCause::AttributeWrong, full);
        return 1;
    }
    const size_t count = static_cast<size_t>(n_prof) * n_levels;
    const bool nan_fill = std::isnan(fill);
    for (size_t i = 0; i < count; ++i) {
        if (out[i] == fill || (nan_fill && std::isnan(out[i]))) out[i] = MISSING_VALUE;
    }
    return 0;
}

// A numeric variable of n_prof values, as ints or doubles.
template <class T, int (*get)(int, int, T*)>
int read_per_profile(int ncid, const char* name, uint32_t n_prof, T* out, ReadFailure* failure) {
    int varid = -1;
    if (variable_id(ncid, name, varid, failure) != 0) return 1;
    nc_type type = NC_NAT;
    if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
        return library_failure(failure, ncid, varid, status);
    // The library converts between number types but not from text, so text is refused here under
    // its own cause.
    if (type == NC_CHAR || type == NC_STRING) return variable_failure(failure, ncid, varid, FailureCause::WrongType, type);
    if (check_dimensions(ncid, varid, {"N_PROF"}, {n_prof}, failure) != 0) return 1;
    if (n_prof == 0) return 0;
    if (int status = get(ncid, varid, out); status != NC_NOERR) return library_failure(failure, ncid, varid, status);
    return 0;
}

// The variable's _FillValue as T, or `otherwise` without one.
template <class T, int (*get)(int, int, const char*, T*)>
T fill_of(int ncid, const char* name, T otherwise) {
    int varid = -1;
    size_t length = 0;
    T fill = otherwise;
    // A missing, unreadable or multi-valued attribute gives the default without a failure, unlike
    // float_fill, which fails on a bad one.
    if (nc_inq_varid(ncid, name, &varid) != NC_NOERR || nc_inq_attlen(ncid, varid, "_FillValue", &length) != NC_NOERR ||
        length != 1 || get(ncid, varid, "_FillValue", &fill) != NC_NOERR)
        return otherwise;
    return fill;
}

int read_cycle_numbers(int ncid, uint32_t n_prof, int32_t* out, ReadFailure* failure) {
    if (read_per_profile<int, nc_get_var_int>(ncid, "CYCLE_NUMBER", n_prof, out, failure) != 0) return 1;
    const int fill = fill_of<int, nc_get_att_int>(ncid, "CYCLE_NUMBER", NC_FILL_INT);
    for (uint32_t p = 0; p < n_prof; ++p)
        if (out[p] == fill) out[p] = MISSING_CYCLE;
    return 0;
}

int read_julds(int ncid, uint32_t n_prof, double* out, JuldUnits* units_out, ReadFailure* failure) {
    if (read_per_profile<double, nc_get_var_double>(ncid, "JULD", n_prof, out, failure) != 0) return 1;
    JuldUnits units;
    int varid = -1;
    // The units come before the loop because they carry the fill to compare with. The dates
    // themselves stay in the file's units.
    if (variable_id(ncid, "JULD", varid, failure) != 0 || read_juld_units(ncid, varid, units, failure) != 0) return 1;
    // Fill, NaN and infinity all end as NaN, so one test finds a missing date. A NaN fill is
    // caught by isfinite, as the equality never holds for it.
    for (uint32_t p = 0; p < n_prof; ++p)
        if (out[p] == units.fill || !std::isfinite(out[p])) out[p] = std::nan("");
    if (units_out != nullptr) *units_out = units;
    return 0;
}

// The longest name column and the most parameters a profile's names are read with; a
// real file has STRING16 and a few dozen.
constexpr size_t MOST_NAME_BYTES = 256;
constexpr size_t MOST_PARAMETERS = 4096;

// The mode of each of `wanted` in each profile from PARAMETER_DATA_MODE and
// STATION_PARAMETERS, one profile at a time.
int read_parameter_modes(int ncid, int modes_id, int names_id, uint32_t n_prof, const char* const* wanted,
                         size_t count, char* out, ReadFailure* failure) {
    size_t n_param = 0, name_bytes = 0;
    int dims[NC_MAX_VAR_DIMS] = {};
    int ndims = 0;
    char length_name[NC_MAX_NAME + 1] = "";
    for (int varid : {modes_id, names_id}) {
        nc_type type = NC_NAT;
        if (int status = nc_inq_vartype(ncid, varid, &type); status != NC_NOERR)
            return library_failure(failure, ncid, varid, status);
        if (type != NC_CHAR) return variable_failure(failure, ncid, varid, FailureCause::WrongType, type);
    }
    int param_dim = -1;
    if (int status = nc_inq_dimid(ncid, "N_PARAM", &param_dim); status != NC_NOERR)
        return note_failure(failure, FailureCause::DimensionMissing, "N_PARAM"), 1;
    if (int status = nc_inq_dimlen(ncid, param_dim, &n_param); status != NC_NOERR)
        return library_failure(failure, ncid, modes_id, status);
    // The third dimension's name is taken from the variable itself, so the width of the names is
    // not tied to one dimension; the check below then settles the first two.
    if (nc_inq_varndims(ncid, names_id, &ndims) != NC_NOERR || ndims != 3 ||
        nc_inq_vardimid(ncid, names_id, dims) != NC_NOERR || nc_inq_dimname(ncid, dims[2], length_name) != NC_NOERR ||
        nc_inq_dimlen(ncid, dims[2], &name_bytes) != NC_NOERR)
        return variable_failure(failure, ncid, names_id, FailureCause::WrongShape);
    if (check_dimensions(ncid, modes_id, {"N_PROF", "N_PARAM"}, {n_prof, n_param}, failure) != 0 ||
        check_dimensions(ncid, names_id, {"N_PROF", "N_PARAM", length_name}, {n_prof, n_param, name_bytes}, failure) != 0)
        return 1;
    // Tested before the buffers are sized from these counts; at the limits the names take 4096 x
    // 256 bytes, 1 MiB.
    if (n_param > MOST_PARAMETERS || name_bytes > MOST_NAME_BYTES)
        return variable_failure(failure, ncid, names_id, FailureCause::WrongShape);
    // A wanted name that a profile does not list keeps this blank, and without parameters the
    // whole result is blank.
    std::fill(out, out + size_t{n_prof} * count, ' ');
    if (n_param == 0 || name_bytes == 0) return 0;
    std::vector<char> modes(n_param), names(n_param * name_bytes);
    for (uint32_t p = 0; p < n_prof; ++p) {
        const size_t mode_start[] = {p, 0}, mode_count[] = {1, n_param};
        const size_t name_start[] = {p, 0, 0}, name_count[] = {1, n_param, name_bytes};
        if (int status = nc_get_vara_text(ncid, modes_id, mode_start, mode_count, modes.data()); status != NC_NOERR)
            return library_failure(failure, ncid, modes_id, status);
        if (int status = nc_get_vara_text(ncid, names_id, name_start, name_count, names.data()); status != NC_NOERR)
            return library_failure(failure, ncid, names_id, status);
        std::vector<bool> named(count);
        for (size_t i = 0; i < n_param; ++i) {
            // The stored name fills a fixed width and may lack a NUL, so it is cut after its last
            // byte that is neither space nor NUL: TEMP and twelve spaces become TEMP. The length 2
            // keeps the NUL in the search set, where a plain literal would end.
            std::string_view name(names.data() + i * name_bytes, name_bytes);
            const size_t end = name.find_last_not_of(std::string_view(" \0", 2));
            name = end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1);
            size_t row = 0;
            while (row < count && name != wanted[row]) ++row;
            if (row >= count || named[row]) continue;  // the first of a name counts
            named[row] = true;
            // Each profile owns count bytes in a row: with 3 names, row 1 of profile 2 is at 2 x 3
            // + 1 = 7.
            out[size_t{p} * count + row] = modes[i];
        }
    }
    as_mode_bytes(out, size_t{n_prof} * count);
    return 0;
}

// The row modes: those of the level variables.
int read_row_modes(int ncid, uint32_t n_prof, char* out, ReadFailure* failure) {
    const char* names[LEVEL_VARIABLE_COUNT];
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) names[row] = LEVEL_VARIABLES[row].name;
    return read_variable_modes(ncid, n_prof, names, LEVEL_VARIABLE_COUNT, out, failure);
}

}  // namespace

// The result is n_prof x count bytes whichever way it is found. With both PARAMETER_DATA_MODE and
// STATION_PARAMETERS present, each name gets its own mode; otherwise the profile's one DATA_MODE
// is repeated for each name, so D with 3 names gives DDD.
int read_variable_modes(int ncid, uint32_t n_prof, const char* const* names, size_t count, char* out,
                        ReadFailure* failure) {
    int modes_id = -1, names_id = -1;
    if (nc_inq_varid(ncid, "PARAMETER_DATA_MODE", &modes_id) == NC_NOERR &&
        nc_inq_varid(ncid, "STATION_PARAMETERS", &names_id) == NC_NOERR)
        return read_parameter_modes(ncid, modes_id, names_id, n_prof, names, count, out, failure);
    std::vector<char> data_mode(n_prof);
    if (read_chars(ncid, "DATA_MODE", {"N_PROF"}, {n_prof}, n_prof, data_mode.data(), false, failure) != 0) return 1;
    for (uint32_t p = 0; p < n_prof; ++p) std::fill_n(out + size_t{p} * count, count, data_mode[p]);
    as_mode_bytes(out, size_t{n_prof} * count);
    return 0;
}

// Whatever is not R, A or D becomes a blank, a NUL included, so callers have four values to tell
// apart.
void as_mode_bytes(char* modes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (modes[i] != 'R' && modes[i] != 'A' && modes[i] != 'D') modes[i] = ' ';
}

void as_flag_bytes(char* flags, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (flags[i] < '0' || flags[i] > '9') flags[i] = ' ';
}

namespace {

int read_level_quality_from(int ncid, uint32_t n_prof, uint32_t n_levels, const LevelQualityArrays& out,
                            ReadFailure* failure) {
    const size_t count = static_cast<size_t>(n_prof) * n_levels;
    // The modes come first because the next step relies on them: if they could be read although
    // DATA_MODE is absent, they came from PARAMETER_DATA_MODE, and the absence is no error.
    if (out.row_modes != nullptr && read_row_modes(ncid, n_prof, out.row_modes, failure) != 0) return 1;
    int data_mode_id = -1;
    // Only NC_ENOTVAR counts as absent; after another status read_chars makes its own attempt and
    // reports what fails. Without row_modes a missing DATA_MODE is a failure, since the caller
    // would get no modes at all.
    if (out.data_mode != nullptr && out.row_modes != nullptr && nc_inq_varid(ncid, "DATA_MODE", &data_mode_id) == NC_ENOTVAR) {
        std::fill_n(out.data_mode, n_prof, '\0');  // an S-file: its modes are the row modes
    } else if (out.data_mode != nullptr &&
               read_chars(ncid, "DATA_MODE", {"N_PROF"}, {n_prof}, n_prof, out.data_mode, false, failure) != 0) {
        return 1;
    }
    // The adjusted values of every row, then the raw flags, then the adjusted flags.
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        float* values = out.adjusted[row];
        if (values != nullptr && read_adjusted(ncid, LEVEL_VARIABLES[row].adjusted, n_prof, n_levels, values, failure) != 0)
            return 1;
    }
    for (LevelPartner partner : {LevelPartner::Qc, LevelPartner::AdjustedQc}) {
        for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
            char* flags = partner == LevelPartner::Qc ? out.qc[row] : out.adjusted_qc[row];
            if (flags != nullptr && read_chars(ncid, partner_name(LEVEL_VARIABLES[row], partner), {"N_PROF", "N_LEVELS"},
                                               {n_prof, n_levels}, count, flags, true, failure) != 0)
                return 1;
        }
    }
    return 0;
}

int read_profile_quality_from(int ncid, uint32_t n_prof, const QualityArrays& out, ReadFailure* failure) {
    if (out.position_qc != nullptr &&
        read_chars(ncid, "POSITION_QC", {"N_PROF"}, {n_prof}, n_prof, out.position_qc, true, failure) != 0)
        return 1;
    if (out.juld_qc != nullptr &&
        read_chars(ncid, "JULD_QC", {"N_PROF"}, {n_prof}, n_prof, out.juld_qc, true, failure) != 0)
        return 1;
    if (out.cycle_number != nullptr && read_cycle_numbers(ncid, n_prof, out.cycle_number, failure) != 0) return 1;
    if (out.direction != nullptr &&
        read_chars(ncid, "DIRECTION", {"N_PROF"}, {n_prof}, n_prof, out.direction, false, failure) != 0)
        return 1;
    // The units are delivered only along with the dates; juld_units without juld is left as it
    // was.
    if (out.juld != nullptr && read_julds(ncid, n_prof, out.juld, out.juld_units, failure) != 0) return 1;
    return 0;
}

}  // namespace

int read_level_quality(const char* path, uint32_t n_prof, uint32_t n_levels,
                       const LevelQualityArrays& out, ReadFailure* failure) {
    QualityArrays wanted;
    wanted.level = out;
    return read_quality(path, n_prof, n_levels, wanted, failure);
}

int read_profile_quality(const char* path, uint32_t n_prof, char* position_qc, char* juld_qc,
                         ReadFailure* failure) {
    QualityArrays wanted;
    wanted.position_qc = position_qc;
    wanted.juld_qc = juld_qc;
    // The 0 levels would be compared with the file only for a level array, and wanted.level is
    // left at its defaults.
    return read_quality(path, n_prof, 0, wanted, failure);
}

// Leaves the caller's file open, on failure too.
int read_quality_from(int ncid, uint32_t n_prof, uint32_t n_levels, const QualityArrays& out,
                      ReadFailure* failure) {
    if (read_level_quality_from(ncid, n_prof, n_levels, out.level, failure) != 0) return 1;
    return read_profile_quality_from(ncid, n_prof, out, failure);
}

int read_quality(const char* path, uint32_t n_prof, uint32_t n_levels, const QualityArrays& out,
                 ReadFailure* failure) {
    // As the level reader: a cut file would give zeros for its missing flags.
    int ncid = -1;
    if (open_checked(path, ncid, failure) != 0) return 1;
    // Owns the id from here, so the return after a failed read closes the file as well. A complete
    // read still fails when the close does.
    OpenFile file(ncid);
    if (read_quality_from(ncid, n_prof, n_levels, out, failure) != 0) return 1;
    return file.close_noting(failure);
}
