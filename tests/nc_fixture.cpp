/*
 * Collects dimensions, variables, attributes and storage settings in memory, then turns them into
 * a netCDF file inside a temporary folder that lives as long as the fixture. The chained builder
 * calls only edit lists; names are resolved and netCDF is called when a file is written, so
 * dimensions and variables may be declared in either order. Library errors become non-fatal test
 * failures plus a false or empty result. The Argo helpers at the end fill a fixture with small
 * profile data sets through the same builder calls, so a test can still change or drop parts
 * before writing.
 */
#include "tests/nc_fixture.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace {

// Records a non-fatal failure, so the test keeps running and callers must act on the returned
// bool.
bool check(int status, const std::string& what) {
    if (status == NC_NOERR) return true;
    ADD_FAILURE() << "NcFixture: " << what << ": " << nc_strerror(status);
    return false;
}

// Counts elements, or bytes for a string. An unset value and an empty vector both give 0, which
// write_file treats as "declared without data".
size_t value_count(const NcValues& values) {
    return std::visit(
        [](const auto& v) -> size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) return 0;
            else return v.size();
        },
        values);
}

// The C++ element type picks the library call, while type is the type stored in the file; netCDF
// converts between the two, so a vector of int can be stored as NC_SHORT. An attribute without a
// value yields NC_EINVAL and thus a reported failure.
int put_att(int ncid, int varid, const std::string& name, nc_type type, const NcValues& values) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            const char* n = name.c_str();
            if constexpr (std::is_same_v<T, std::monostate>) return NC_EINVAL;
            else if constexpr (std::is_same_v<T, std::string>) {
                // Text is stored as NC_CHAR for every type but NC_STRING, where the whole text
                // becomes one string element.
                if (type != NC_STRING) return nc_put_att_text(ncid, varid, n, v.size(), v.data());
                const char* one = v.c_str();
                return nc_put_att_string(ncid, varid, n, 1, &one);
            }
            else if constexpr (std::is_same_v<T, std::vector<signed char>>) return nc_put_att_schar(ncid, varid, n, type, v.size(), v.data());
            else if constexpr (std::is_same_v<T, std::vector<short>>) return nc_put_att_short(ncid, varid, n, type, v.size(), v.data());
            else if constexpr (std::is_same_v<T, std::vector<int>>) return nc_put_att_int(ncid, varid, n, type, v.size(), v.data());
            else if constexpr (std::is_same_v<T, std::vector<long long>>) return nc_put_att_longlong(ncid, varid, n, type, v.size(), v.data());
            else if constexpr (std::is_same_v<T, std::vector<float>>) return nc_put_att_float(ncid, varid, n, type, v.size(), v.data());
            else return nc_put_att_double(ncid, varid, n, type, v.size(), v.data());
        },
        values);
}

// Unlike put_att, an unset value is accepted here and writes nothing. The caller must have matched
// the number of values to count, because the library reads that many elements from the raw
// pointer.
int put_vara(int ncid, int varid, const size_t* start, const size_t* count, const NcValues& values) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return NC_NOERR;
            else if constexpr (std::is_same_v<T, std::string>) return nc_put_vara_text(ncid, varid, start, count, v.data());
            else if constexpr (std::is_same_v<T, std::vector<signed char>>) return nc_put_vara_schar(ncid, varid, start, count, v.data());
            else if constexpr (std::is_same_v<T, std::vector<short>>) return nc_put_vara_short(ncid, varid, start, count, v.data());
            else if constexpr (std::is_same_v<T, std::vector<int>>) return nc_put_vara_int(ncid, varid, start, count, v.data());
            else if constexpr (std::is_same_v<T, std::vector<long long>>) return nc_put_vara_longlong(ncid, varid, start, count, v.data());
            else if constexpr (std::is_same_v<T, std::vector<float>>) return nc_put_vara_float(ncid, varid, start, count, v.data());
            else return nc_put_vara_double(ncid, varid, start, count, v.data());
        },
        values);
}

// A duplicate name replaces the old entry in place, so the order in which items are defined in the
// file does not change.
template <class Item>
void put_named(std::vector<Item>& items, Item item) {
    auto same = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == item.name; });
    if (same == items.end()) items.push_back(std::move(item));
    else *same = std::move(item);
}

}  // namespace

NcFixture::NcFixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-test-XXXXXX";
    // mkdtemp overwrites the X characters in the buffer with the name it chose, so pattern holds
    // the real folder afterwards.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "NcFixture: cannot create " << pattern;
    folder_ = pattern;
}

NcFixture::~NcFixture() {
    std::error_code ignored;
    // The error_code overload reports trouble through its argument, which keeps a failed cleanup
    // from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

NcFixture& NcFixture::dim(const std::string& name, size_t length, bool unlimited) {
    put_named(dims_, Dim{name, length, unlimited});
    return *this;
}

NcFixture& NcFixture::var(const std::string& name, nc_type type, std::vector<std::string> dims,
                          NcValues values) {
    // Redefining a variable discards the attributes of its predecessor; otherwise a stale
    // _FillValue of another type could end up on the new one. Attributes must therefore be set
    // after the last var call for that name.
    if (std::any_of(vars_.begin(), vars_.end(), [&](const Var& v) { return v.name == name; }))
        std::erase_if(atts_, [&](const Att& a) { return a.var_name == name; });
    put_named(vars_, Var{name, type, std::move(dims), std::move(values)});
    return *this;
}

// Attributes are keyed by variable and name together, so setting one again replaces it. An empty
// var_name means a global attribute of the file.
NcFixture& NcFixture::att(const std::string& var_name, const std::string& name, nc_type type,
                          NcValues values) {
    auto same = std::find_if(atts_.begin(), atts_.end(), [&](const Att& a) {
        return a.var_name == var_name && a.name == name;
    });
    Att att{var_name, name, type, std::move(values)};
    if (same == atts_.end()) atts_.push_back(std::move(att));
    else *same = std::move(att);
    return *this;
}

NcFixture& NcFixture::att(const std::string& var_name, const std::string& name, const std::string& text) {
    return att(var_name, name, NC_CHAR, text);
}

// The attributes go too, since write_file would otherwise fail to look up their variable.
NcFixture& NcFixture::drop_var(const std::string& name) {
    std::erase_if(vars_, [&](const Var& v) { return v.name == name; });
    std::erase_if(atts_, [&](const Att& a) { return a.var_name == name; });
    return *this;
}

NcFixture& NcFixture::drop_att(const std::string& var_name, const std::string& name) {
    std::erase_if(atts_, [&](const Att& a) { return a.var_name == var_name && a.name == name; });
    return *this;
}

// Variables that use the dimension stay, so writing then fails with an unknown dimension unless it
// is declared again or they are dropped.
NcFixture& NcFixture::drop_dim(const std::string& name) {
    std::erase_if(dims_, [&](const Dim& d) { return d.name == name; });
    return *this;
}

// One setting serves all variables and is read at write time, so the last call before writing
// wins.
NcFixture& NcFixture::storage(const NcStorage& storage) {
    storage_ = storage;
    return *this;
}

// Needs at least one entry in count, because the first chunk length is overwritten by index. A
// step runs only while the earlier ones succeeded, so the first error is the one returned.
int NcFixture::define_storage(int ncid, int varid, nc_type type, const std::vector<size_t>& count) const {
    const NcStorage& s = storage_;
    int status = NC_NOERR;
    if (s.chunk_per_record) {
        // An unlimited dimension with no records yet still needs a chunk of one.
        std::vector<size_t> chunks;
        for (size_t c : count) chunks.push_back(std::max<size_t>(c, 1));
        chunks[0] = 1;
        status = nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks.data());
    } else if (s.chunk_steps > 0 && count.size() >= 2) {
        // Splits the trailing dimensions in two and takes the leading length from the setting:
        // count {10, 6, 5} with chunk_steps 4 gives chunks {4, 3, 2}. The lower bound of 1 matters
        // for lengths 0 and 1, whose half is 0.
        std::vector<size_t> chunks;
        for (size_t c : count) chunks.push_back(std::max<size_t>(c / 2, 1));
        chunks[0] = s.chunk_steps;
        status = nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks.data());
    }
    // Shuffle can be on without compression, so the deflate flag is derived from the level
    // separately.
    if (status == NC_NOERR && (s.deflate_level > 0 || s.shuffle))
        status = nc_def_var_deflate(ncid, varid, s.shuffle, s.deflate_level > 0, s.deflate_level);
    if (status == NC_NOERR && s.fletcher32) status = nc_def_var_fletcher32(ncid, varid, NC_FLETCHER32);
    // Characters are single bytes and have no byte order to set.
    if (status == NC_NOERR && s.endian != NC_ENDIAN_NATIVE && type != NC_CHAR)
        status = nc_def_var_endian(ncid, varid, s.endian);
    return status;
}

// Returns the full path, or an empty string when any step failed.
std::string NcFixture::write(const std::string& name, NcFormat format) {
    std::string file = path(name);
    return write_file(file, format) ? file : std::string();
}

bool NcFixture::write_file(const std::string& file, NcFormat format) {
    int ncid = -1;
    int mode = NC_CLOBBER;
    if (format == NcFormat::Netcdf4) mode |= NC_NETCDF4;
    if (format == NcFormat::Netcdf4Classic) mode |= NC_NETCDF4 | NC_CLASSIC_MODEL;
    // Returning here is fine because no file handle exists yet; later errors must run on to
    // nc_close instead.
    if (!check(nc_create(file.c_str(), mode, &ncid), "create " + file)) return false;

    bool ok = true;
    std::vector<int> dim_ids;
    for (const Dim& d : dims_) {
        int id = -1;
        // Once ok is false the library call is skipped, but an id is still pushed so that dim_ids
        // keeps the same indexes as dims_.
        ok = ok && check(nc_def_dim(ncid, d.name.c_str(), d.unlimited ? NC_UNLIMITED : d.length, &id),
                         "dimension " + d.name);
        dim_ids.push_back(id);
    }

    std::vector<std::vector<size_t>> counts;
    for (const Var& v : vars_) {
        std::vector<int> ids;
        std::vector<size_t> count;
        for (const std::string& dn : v.dims) {
            auto d = std::find_if(dims_.begin(), dims_.end(), [&](const Dim& x) { return x.name == dn; });
            if (d == dims_.end()) {
                ADD_FAILURE() << "NcFixture: variable " << v.name << " names unknown dimension " << dn;
                ok = false;
                continue;
            }
            ids.push_back(dim_ids[d - dims_.begin()]);
            // For an unlimited dimension this is the number of records to write, although the file
            // defines it as NC_UNLIMITED.
            count.push_back(d->length);
        }
        int varid = -1;
        ok = ok && check(nc_def_var(ncid, v.name.c_str(), v.type, static_cast<int>(ids.size()), ids.data(), &varid),
                         "variable " + v.name);
        // Scalars are left out because chunking needs at least one dimension, and the classic
        // format has none of these storage options.
        if (ok && format != NcFormat::Classic && !count.empty())
            ok = check(define_storage(ncid, varid, v.type, count), "storage of " + v.name);
        // The product of the lengths must equal the number of values: lengths 3 and 2 need 6
        // values or none. A scalar keeps the starting 1 and takes a single value.
        size_t expected = 1;
        for (size_t c : count) expected *= c;
        if (value_count(v.values) != 0 && value_count(v.values) != expected) {
            ADD_FAILURE() << "NcFixture: variable " << v.name << " has " << value_count(v.values)
                          << " values for " << expected << " elements";
            ok = false;
        }
        counts.push_back(std::move(count));
    }

    // Attributes are written after the variables exist and before nc_enddef, as classic files
    // accept new ones only in define mode and a _FillValue has to precede the data.
    for (const Att& a : atts_) {
        int varid = NC_GLOBAL;
        if (!a.var_name.empty())
            ok = ok && check(nc_inq_varid(ncid, a.var_name.c_str(), &varid), "attribute of " + a.var_name);
        ok = ok && check(put_att(ncid, varid, a.name, a.type, a.values), "attribute " + a.var_name + ":" + a.name);
    }

    ok = ok && check(nc_enddef(ncid), "enddef");
    for (size_t i = 0; ok && i < vars_.size(); ++i) {
        const Var& v = vars_[i];
        if (value_count(v.values) == 0) continue;
        int varid = -1;
        std::vector<size_t> start(counts[i].size(), 0);
        ok = check(nc_inq_varid(ncid, v.name.c_str(), &varid), "variable " + v.name) &&
             check(put_vara(ncid, varid, start.data(), counts[i].data(), v.values), "values of " + v.name);
    }
    // The close call stands first so that it runs even when ok is already false; swapping the
    // operands would leave the file open after an error.
    ok = check(nc_close(ncid), "close " + file) && ok;
    return ok;
}

std::string NcFixture::plain_file(const std::string& name, const std::string& bytes) {
    std::string file = path(name);
    // Binary mode keeps the bytes exactly as given, with no newline translation.
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) ADD_FAILURE() << "NcFixture: cannot write " << file;
    return file;
}

// Builds the flat block a two-dimensional character variable needs: longer fields are cut and
// shorter ones padded with blanks. With width 8, "6900001" becomes "6900001 ", and n fields give n
// * width characters.
std::string nc_text_fields(const std::vector<std::string>& fields, size_t width) {
    std::string text;
    for (const std::string& f : fields) {
        std::string field = f.substr(0, width);
        field.resize(width, ' ');
        text += field;
    }
    return text;
}

std::string nc_text_fields(std::initializer_list<std::string> fields, size_t width) {
    return nc_text_fields(std::vector<std::string>(fields), width);
}

namespace {

// Inverts the unpacking rule value = packed * scale + offset. With scale 0.5 and offset 20, a
// value of 25.5 becomes 11.
std::vector<short> pack(const std::vector<float>& values, float scale, float offset) {
    std::vector<short> packed;
    packed.reserve(values.size());
    for (float v : values) {
        // The missing-value marker is matched exactly and bypasses the scaling, otherwise it would
        // be clamped into an ordinary-looking number.
        if (v == 99999.0f) {
            packed.push_back(ARGO_PACKED_FILL);
            continue;
        }
        double r = std::round((static_cast<double>(v) - offset) / scale);
        // Clamping comes before the cast because converting an out-of-range double to short is
        // undefined.
        packed.push_back(static_cast<short>(std::clamp(r, -32767.0, 32767.0)));
    }
    return packed;
}

// Only an empty vector asks for generated data. A given vector is used whatever its length, and a
// wrong length shows up as a count failure in write_file.
template <class T, class Make>
std::vector<T> or_default(const std::vector<T>& given, size_t n, Make make) {
    if (!given.empty()) return given;
    std::vector<T> made(n);
    for (size_t i = 0; i < n; ++i) made[i] = make(i);
    return made;
}

}  // namespace

// Redefines its variables through var, so attributes set on them earlier are lost; adjustments to
// these variables belong after this call.
void add_argo(NcFixture& f, const ArgoContents& s) {
    const size_t np = s.n_prof, nl = s.n_levels, nv = np * nl;
    f.dim("N_PROF", np).dim("N_LEVELS", nl).dim("STRING8", 8);

    f.var("JULD", NC_DOUBLE, {"N_PROF"}, or_default(s.juld, np, [](size_t p) { return 20000.25 + 10.0 * p; }));
    f.att("JULD", "units", "days since 1950-01-01 00:00:00 UTC");
    auto platforms = or_default(s.platform, np, [](size_t p) { return std::to_string(6900001 + p); });
    f.var("PLATFORM_NUMBER", NC_CHAR, {"N_PROF", "STRING8"}, nc_text_fields(platforms));
    f.var("LATITUDE", NC_DOUBLE, {"N_PROF"}, or_default(s.latitude, np, [](size_t p) { return -30.0 + 0.5 * p; }));
    f.var("LONGITUDE", NC_DOUBLE, {"N_PROF"}, or_default(s.longitude, np, [](size_t p) { return 150.0 + 0.25 * p; }));

    // The level index varies fastest, so i % nl restarts for each profile: with 3 levels the
    // pressures run 5, 15, 25, 5, 15, 25.
    auto pres = or_default(s.pres, nv, [nl](size_t i) { return 5.0f + 10.0f * (i % nl); });
    auto temp = or_default(s.temp, nv, [nl](size_t i) { return 25.0f - 0.01f * (i % nl) * 10.0f; });
    auto psal = or_default(s.psal, nv, [nl](size_t i) { return 34.5f + 0.001f * (i % nl) * 10.0f; });
    struct Level {
        const char* name;
        // Refers to the local vectors above, which must outlive the loop.
        const std::vector<float>& values;
        float scale, offset;
    };
    for (const Level& l : {Level{"PRES", pres, ARGO_PRES_SCALE, ARGO_PRES_OFFSET},
                           Level{"TEMP", temp, ARGO_TEMP_SCALE, ARGO_TEMP_OFFSET},
                           Level{"PSAL", psal, ARGO_PSAL_SCALE, ARGO_PSAL_OFFSET}}) {
        if (s.packed) {
            f.var(l.name, NC_SHORT, {"N_PROF", "N_LEVELS"}, pack(l.values, l.scale, l.offset));
            // netCDF requires _FillValue to have the variable's own type, so it is a short here
            // and a float in the unpacked branch.
            f.att(l.name, "_FillValue", NC_SHORT, std::vector<short>{ARGO_PACKED_FILL});
            f.att(l.name, "scale_factor", NC_FLOAT, std::vector<float>{l.scale});
            f.att(l.name, "add_offset", NC_FLOAT, std::vector<float>{l.offset});
        } else {
            f.var(l.name, NC_FLOAT, {"N_PROF", "N_LEVELS"}, l.values);
            f.att(l.name, "_FillValue", NC_FLOAT, std::vector<float>{99999.0f});
        }
    }
}

// Changes made to other variables beforehand survive, while those on the profile variables are
// replaced before the file is written.
std::string write_argo(NcFixture& f, const std::string& name, const ArgoContents& contents, NcFormat format) {
    add_argo(f, contents);
    return f.write(name, format);
}

// Fits 3 profiles with 2 levels: the strings hold 3 or 6 flags and another shape fails the count
// check. The two dimensions must exist by the time of writing.
void add_quality_flags(NcFixture& f) {
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, std::string("RAD"));
    f.var("PRES_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111111"));
    // Flags run level by level within a profile, so the 4 marks the second level of the first
    // profile; the 3 in PSAL_QC marks the first level of the second.
    f.var("TEMP_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("141111"));
    f.var("PSAL_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("113111"));
    f.var("POSITION_QC", NC_CHAR, {"N_PROF"}, std::string("148"));
    // The middle profile has a blank instead of a flag.
    f.var("JULD_QC", NC_CHAR, {"N_PROF"}, std::string("1 1"));
}
