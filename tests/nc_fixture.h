#pragma once
// Writes small netCDF files for tests, in a temporary folder that lives as long as the
// fixture. A test states dimensions, variables and attributes, then calls write():
//
//   NcFixture f;
//   f.dim("N_PROF", 3);
//   f.var("JULD", NC_DOUBLE, {"N_PROF"}, std::vector<double>{0.0, 1.5, -1.0});
//   f.att("JULD", "units", "days since 1950-01-01 00:00:00 UTC");
//   std::string path = f.write("headers.nc");
//
// Values go in through the netCDF call of their C++ type, so the library converts them
// to the variable's type as it would for any writer. Text is a std::string (NC_CHAR).
// Any netCDF error is reported as a test failure and write() returns "".

#include <netcdf.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

using NcValues = std::variant<std::monostate, std::string, std::vector<signed char>,
                              std::vector<short>, std::vector<int>, std::vector<long long>,
                              std::vector<float>, std::vector<double>>;

enum class NcFormat { Classic, Netcdf4, Netcdf4Classic };

// How a netCDF-4 write stores each variable that has dimensions; a classic write
// ignores it. The default is the library's own (contiguous, no filters).
struct NcStorage {
    bool chunk_per_record = false;  // chunks one step long in the first dimension
    // Else, chunks this many steps long in the first dimension of variables of two or
    // more dimensions, and half (at least one) in the others; 0: the library's choice.
    size_t chunk_steps = 0;
    int deflate_level = 0;          // 0: no deflate
    bool shuffle = false;
    bool fletcher32 = false;
    int endian = NC_ENDIAN_NATIVE;  // of numeric variables; text has none
};

class NcFixture {
public:
    NcFixture();
    ~NcFixture();
    NcFixture(const NcFixture&) = delete;
    NcFixture& operator=(const NcFixture&) = delete;

    // The length of an unlimited dimension is the number of records written.
    // Stating an existing name again replaces it in place; so does var(), which also
    // drops the replaced variable's attributes.
    NcFixture& dim(const std::string& name, size_t length, bool unlimited = false);
    // Values fill the whole variable (their count must match its shape); no values
    // leaves the variable to the library's fill.
    NcFixture& var(const std::string& name, nc_type type, std::vector<std::string> dims,
                   NcValues values = {});
    // An attribute of a variable, or a global one when var_name is "". Text of type
    // NC_STRING is one string (netCDF-4 only).
    NcFixture& att(const std::string& var_name, const std::string& name, nc_type type,
                   NcValues values);
    NcFixture& att(const std::string& var_name, const std::string& name, const std::string& text);
    NcFixture& drop_var(const std::string& name);
    NcFixture& drop_att(const std::string& var_name, const std::string& name);
    NcFixture& drop_dim(const std::string& name);
    // For every later netCDF-4 write.
    NcFixture& storage(const NcStorage& storage);

    // Writes every dimension, variable and attribute stated so far to folder/name and
    // returns its path. The fixture stays usable: change something and write again.
    std::string write(const std::string& name, NcFormat format = NcFormat::Classic);

    std::string folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // A plain file with the given bytes (for instance a text file named .nc).
    std::string plain_file(const std::string& name, const std::string& bytes);

private:
    struct Dim {
        std::string name;
        size_t length;
        bool unlimited;
    };
    struct Att {
        std::string var_name;
        std::string name;
        nc_type type;
        NcValues values;
    };
    struct Var {
        std::string name;
        nc_type type;
        std::vector<std::string> dims;
        NcValues values;
    };
    bool write_file(const std::string& file, NcFormat format);
    int define_storage(int ncid, int varid, nc_type type, const std::vector<size_t>& count) const;

    std::string folder_;
    std::vector<Dim> dims_;
    std::vector<Var> vars_;
    std::vector<Att> atts_;
    NcStorage storage_;
};

// Fixed-width text fields joined without terminators, each padded with blanks (or cut)
// to `width`: the layout of PLATFORM_NUMBER (N_PROF x STRING8).
std::string nc_text_fields(std::initializer_list<std::string> fields, size_t width = 8);
std::string nc_text_fields(const std::vector<std::string>& fields, size_t width = 8);

// A small complete Argo multi-profile file. Empty vectors get plausible defaults;
// level vectors are n_prof x n_levels, profile-major, 99999 marking a missing level.
// (The "= {}" lets designated initialisers leave members out without a warning.)
struct ArgoContents {
    size_t n_prof = 3;
    size_t n_levels = 4;
    std::vector<double> juld = {};
    std::vector<std::string> platform = {};  // up to 8 characters each, blank-padded
    std::vector<double> latitude = {};
    std::vector<double> longitude = {};
    std::vector<float> pres = {};
    std::vector<float> temp = {};
    std::vector<float> psal = {};
    // PRES/TEMP/PSAL as NC_SHORT, _FillValue -32768, with the scale and offset below;
    // 99999 becomes the fill value.
    bool packed = false;
};

inline constexpr short ARGO_PACKED_FILL = -32768;
inline constexpr float ARGO_PRES_SCALE = 0.1f, ARGO_PRES_OFFSET = 0.0f;
inline constexpr float ARGO_TEMP_SCALE = 0.001f, ARGO_TEMP_OFFSET = 20.0f;
inline constexpr float ARGO_PSAL_SCALE = 0.001f, ARGO_PSAL_OFFSET = 30.0f;

// States the dimensions N_PROF, N_LEVELS, STRING8 and the variables JULD,
// PLATFORM_NUMBER, LATITUDE, LONGITUDE, PRES, TEMP, PSAL in `f`, so a test can still
// drop or replace any of them before write().
void add_argo(NcFixture& f, const ArgoContents& contents);
// For three profiles of two levels: DATA_MODE "RAD", and the flags of PRES, TEMP and
// PSAL (one 4 in TEMP, one 3 in PSAL), POSITION (4 and 8) and JULD (one blank).
void add_quality_flags(NcFixture& f);
// add_argo, then write.
std::string write_argo(NcFixture& f, const std::string& name, const ArgoContents& contents = {},
                       NcFormat format = NcFormat::Classic);
