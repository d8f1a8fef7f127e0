// make_argo_sample OUT.nc --profiles N --levels L [--packed] [--full] [--seed S]
//
// Writes a synthetic Argo multi-profile file in the netCDF classic format: several
// floats with 8-character platform numbers, JULD as days since 1950 with a fraction,
// positions as doubles, and PRES/TEMP/PSAL profiles of ragged length padded with the
// fill value, as floats or packed into 16 bits. With --full also what a real profile
// file carries beside them: CYCLE_NUMBER, DIRECTION, DATA_MODE (each float's older
// cycles D, then A, its newest R), the *_ADJUSTED values (fills where DATA_MODE is R or
// the adjusted flag is 4), and the QC flags (mostly 1, a few 2, 3 and 4, blank beside a
// fill). The same arguments give the same file.

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Turns the command line into a netCDF file of invented but plausible ocean profiles. main checks
// the arguments and the size; write_file then draws the per-profile facts, defines the whole file,
// leaves define mode and writes the values. No generator state is kept: each draw names a stream
// number and a place, so a new quantity needs a stream number of its own. For each level variable
// the raw values come first, then the flags, then the adjusted values, which need both. FILL marks
// a missing level through all these steps until pack replaces it.
constexpr float FILL = 99999.0f;
// The lowest 16-bit value, kept for fills alone: pack stops real values at -32767.
constexpr short PACKED_FILL = -32768;
constexpr double FIRST_DAY = 23741.0;  // 2015-01-01, days since 1950-01-01
constexpr double CYCLE_DAYS = 10.0;
constexpr size_t MAX_VALUES = 40'000'000;  // twice the viewer's largest file

struct Options {
    std::string out;
    // -1 means not given. parse_count refuses negative numbers, so main can take a value below
    // zero as a missing option.
    long profiles = -1;
    long levels = -1;
    bool packed = false;
    bool full = false;
    uint64_t seed = 1;
};

// A reader gets the value back as packed * scale + offset; scale is also the smallest step that
// survives packing.
struct Packing {
    float scale;
    float offset;
};
// Steps of 0.1 reach 3276.7 dbar, above the deepest pressure made here, 5 + 0.5 + 1995 = 2000.5.
// The offsets below centre the 16-bit range instead: 20 ± 32.767 degrees and 30 ± 32.767 for
// salinity.
constexpr Packing PRES_PACKING{0.1f, 0.0f};
constexpr Packing TEMP_PACKING{0.001f, 20.0f};
constexpr Packing PSAL_PACKING{0.001f, 30.0f};

// A hash, not a stream, so every value depends only on its place and the seed.
uint64_t mix(uint64_t x) {
    // Without this addition an input of 0 would stay 0 through the shifts and products below. The
    // arithmetic is unsigned, so overflow wraps and is well defined.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Returns the draw for stream a at place (b, c). The nesting makes the order of the arguments
// count, so (1, 2) and (2, 1) give different draws. Omitted arguments are 0, so a stream must not
// be shared between a call with one index and a call with two.
double uniform(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
    uint64_t h = mix(seed ^ mix(a ^ mix(b ^ mix(c))));
    // The top 53 bits fit a double exactly, and the largest result is 1 - 2^-53. A draw times k,
    // cut to an integer, therefore stays below k.
    return static_cast<double>(h >> 11) * 0x1.0p-53;  // [0, 1)
}

struct Profile {
    double juld;
    int cycle;       // from 1, per float
    char data_mode;  // R, A or D
    // Must be exactly 8 characters: write_file joins these strings without separators, and one of
    // another length would shift the numbers of the profiles after it.
    std::string platform;
    double latitude, longitude;
    size_t length;          // levels before the fill
    double pressure_shift;  // dbar, so profiles do not share one grid exactly
    double surface_temp, surface_psal;
};

// Positions are a walk along each float: a profile's latitude and longitude start from those of
// the one before. The inner loop must therefore run in cycle order, and another profile count can
// regroup the floats and change their tracks.
std::vector<Profile> make_profiles(const Options& o) {
    const size_t n = static_cast<size_t>(o.profiles), levels = static_cast<size_t>(o.levels);
    // One float for every 60 profiles begun, from 1 to 40: 150 profiles give (150 + 59) / 60 = 3
    // floats. Above 2400 profiles the floats get longer instead of more numerous.
    const size_t floats = std::clamp<size_t>((n + 59) / 60, 1, 40);
    std::vector<Profile> profiles(n);
    for (size_t f = 0; f < floats; ++f) {
        // Rounding both ends the same way leaves no gap and no overlap: 61 profiles on 2 floats
        // become 0 to 29 and 30 to 60. With no profiles the range is empty.
        const size_t first = f * n / floats, last = (f + 1) * n / floats;
        char platform[16];
        // Floats are 1237 apart and the draw adds less than 1000, so no two share a number. The
        // largest stays below 6950000, so seven digits and the closing blank always make 8
        // characters.
        std::snprintf(platform, sizeof platform, "%07u ",
                      static_cast<unsigned>(6900000 + (f * 1237 + uniform(o.seed, 1, f) * 1000)));
        double lat = -60.0 + 120.0 * uniform(o.seed, 2, f);
        double lon = -180.0 + 360.0 * uniform(o.seed, 3, f);
        const double start = FIRST_DAY + 365.0 * uniform(o.seed, 4, f);
        for (size_t p = first; p < last; ++p) {
            const size_t cycle = p - first;
            Profile& pr = profiles[p];
            // The random part is under one day against a step of ten, so dates within a float
            // always increase, by more than 9 and less than 11 days.
            pr.juld = start + CYCLE_DAYS * cycle + uniform(o.seed, 5, p);
            pr.cycle = static_cast<int>(cycle + 1);
            const size_t count = last - first;
            // The first half of a float's cycles is D, the next quarter A and the rest R. Of 8
            // cycles, 1 to 4 are D, 5 and 6 are A, 7 and 8 are R; a single cycle fails both tests
            // and is R.
            pr.data_mode = (cycle + 1) * 2 <= count ? 'D' : (cycle + 1) * 4 <= count * 3 ? 'A' : 'R';
            pr.platform = platform;
            lat = std::clamp(lat + 0.4 * (uniform(o.seed, 6, p) - 0.5), -80.0, 80.0);
            lon += 0.4 * (uniform(o.seed, 7, p) - 0.5);
            // One correction is enough, since a step is at most 0.2 degrees; it keeps the
            // longitude in [-180, 180).
            if (lon >= 180.0) lon -= 360.0;
            if (lon < -180.0) lon += 360.0;
            pr.latitude = lat;
            pr.longitude = lon;
            // Most profiles reach near the bottom level; some stop a third short.
            const size_t shortfall = levels / 3 + 1;
            // The cut is at most levels / 3, so the unsigned subtraction cannot wrap. For 100
            // levels the draw is scaled by 34, the cut is 0 to 33 and the length 67 to 100.
            pr.length = levels == 0 ? 0 : std::max<size_t>(1, levels - static_cast<size_t>(uniform(o.seed, 8, p) * shortfall));
            pr.pressure_shift = 0.5 * uniform(o.seed, 9, p);
            pr.surface_temp = std::max(-1.5, 29.0 - 0.38 * std::fabs(lat) + uniform(o.seed, 10, p));
            // The cosine is 1 at the equator and 0 at 45 degrees, so the base salinity falls from
            // 35.3 to 34.5 between them, before the random part.
            pr.surface_psal = 34.5 + 0.8 * std::cos(lat * std::numbers::pi / 90.0) + 0.3 * uniform(o.seed, 11, p);
        }
    }
    return profiles;
}

// Pressure of level i of a profile: 5 dbar at the top to 2000 dbar at the last level.
double pressure(size_t levels, size_t i, double shift) {
    // The test for more than one level avoids dividing by zero; a single level sits at the top.
    // With 400 levels the spacing is 1995 / 399 = 5 dbar.
    return 5.0 + shift + (levels > 1 ? 1995.0 * static_cast<double>(i) / static_cast<double>(levels - 1) : 0.0);
}

// The numeric values 0, 1 and 2 are added to stream numbers: 12 to 14 for noise, 20 to 22 for raw
// flags, 23 to 25 for adjusted flags. A fourth kind would make its raw flags share stream 23 with
// the adjusted pressure flags, and reordering the kinds changes the output.
enum class Kind { Pres, Temp, Psal };

std::vector<float> make_values(const Options& o, const std::vector<Profile>& profiles, Kind kind) {
    const size_t levels = static_cast<size_t>(o.levels);
    // Starting from fills gives the ragged ends: the loop below overwrites only the first
    // pr.length levels of each row.
    std::vector<float> values(profiles.size() * levels, FILL);
    for (size_t p = 0; p < profiles.size(); ++p) {
        const Profile& pr = profiles[p];
        float* row = values.data() + p * levels;
        for (size_t i = 0; i < pr.length; ++i) {
            const double pres = pressure(levels, i, pr.pressure_shift);
            const double noise = uniform(o.seed, 12 + static_cast<uint64_t>(kind), p, i) - 0.5;
            double v = pres;
            switch (kind) {
                // Pressure takes no noise, so it strictly increases down a profile.
                case Kind::Pres: break;
                // Decays from the surface value towards 2.2 degrees. With 22.2 at the surface, 350
                // dbar gives 2.2 + 20 / e, about 9.6, and the noise adds at most 0.01 either way.
                case Kind::Temp: v = 2.2 + (pr.surface_temp - 2.2) * std::exp(-pres / 350.0) + 0.02 * noise; break;
                case Kind::Psal:
                    // The second exponential takes away up to 0.25, most at 800 dbar, which makes
                    // a salinity minimum at mid depth.
                    v = 34.7 + (pr.surface_psal - 34.7) * std::exp(-pres / 250.0) -
                        0.25 * std::exp(-std::pow((pres - 800.0) / 300.0, 2.0)) + 0.005 * noise;
                    break;
            }
            row[i] = static_cast<float>(v);
        }
    }
    return values;
}

// The flag of a value: mostly 1, about 2 % each of 2 and 3 and 1 % of 4, blank beside
// a fill. `adjusted` draws the adjusted flags, which differ from the raw ones here and there.
char quality_flag(const Options& o, size_t p, size_t i, Kind kind, bool adjusted) {
    const double u = uniform(o.seed, 20 + static_cast<uint64_t>(kind) + (adjusted ? 3 : 0), p, i);
    // The limits are cumulative and must be tested in rising order: asking for u < 0.05 first
    // would swallow flags 3 and 4.
    return u < 0.01 ? '4' : u < 0.03 ? '3' : u < 0.05 ? '2' : '1';
}

// Both sets of flags are tested against the raw values, because the adjusted values are made later
// from the adjusted flags. A level whose adjusted value becomes a fill thus still shows its flag
// 4.
std::vector<char> make_flags(const Options& o, const std::vector<Profile>& profiles, const std::vector<float>& values,
                             Kind kind, bool adjusted) {
    const size_t levels = static_cast<size_t>(o.levels);
    std::vector<char> flags(values.size(), ' ');
    for (size_t p = 0; p < profiles.size(); ++p) {
        // Leaves the whole row blank, matching the fills make_adjusted gives the same profiles.
        if (adjusted && profiles[p].data_mode == 'R') continue;
        for (size_t i = 0; i < levels; ++i)
            if (values[p * levels + i] != FILL) flags[p * levels + i] = quality_flag(o, p, i, kind, adjusted);
    }
    return flags;
}

// The adjusted values of A and D profiles: the raw ones with a small correction, a fill
// where the adjusted flag is 4; fills for R profiles.
std::vector<float> make_adjusted(const Options& o, const std::vector<Profile>& profiles, const std::vector<float>& raw,
                                 const std::vector<char>& adjusted_flags, Kind kind) {
    const size_t levels = static_cast<size_t>(o.levels);
    std::vector<float> values(raw.size(), FILL);
    for (size_t p = 0; p < profiles.size(); ++p) {
        const char mode = profiles[p].data_mode;
        if (mode == 'R') continue;
        // Salinity is the one correction that depends on the mode: 0.012 for D, 0.006 for A. Each
        // correction is at least two packing steps (-0.2 dbar at 0.1, 0.002 degrees at 0.001), so
        // it is not lost in packed files.
        const double correction = kind == Kind::Pres ? -0.2 : kind == Kind::Temp ? 0.002 : mode == 'D' ? 0.012 : 0.006;
        for (size_t i = 0; i < levels; ++i) {
            const size_t k = p * levels + i;
            // Comparing floats with != is exact here: 99999 has an exact float form, and fills are
            // copied, never computed.
            if (raw[k] != FILL && adjusted_flags[k] != '4') values[k] = static_cast<float>(raw[k] + correction);
        }
    }
    return values;
}

std::vector<short> pack(const std::vector<float>& values, Packing packing) {
    std::vector<short> packed(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // Fills must be caught before scaling, or 99999 would be clamped to 32767 and read back as
        // a real value.
        if (values[i] == FILL) {
            packed[i] = PACKED_FILL;
            continue;
        }
        // Rounds to the nearest step: 12.345 degrees gives (12.345 - 20) / 0.001, which is -7655.
        const double r = std::round((static_cast<double>(values[i]) - packing.offset) / packing.scale);
        packed[i] = static_cast<short>(std::clamp(r, -32767.0, 32767.0));
    }
    return packed;
}

// Gives back success as a bool, so calls can be chained with &&: the first failure prints its
// message and the calls after it in the chain are skipped.
bool ok(int status, const char* what) {
    if (status == NC_NOERR) return true;
    std::fprintf(stderr, "make_argo_sample: %s: %s\n", what, nc_strerror(status));
    return false;
}

bool put_text_att(int ncid, int varid, const char* name, const char* text) {
    return ok(nc_put_att_text(ncid, varid, name, std::strlen(text), text), name);
}

struct LevelVar {
    const char* name;
    const char* long_name;
    const char* units;
    Kind kind;
    Packing packing;
    int varid = -1;
    int adjusted_varid = -1, qc_varid = -1, adjusted_qc_varid = -1;  // with --full
};

bool def_text_var(int ncid, const std::string& name, int ndims, const int* dims, const char* long_name,
                  int& varid) {
    // The definition has to come first in the chain, since it sets varid, which the attribute
    // calls use.
    return ok(nc_def_var(ncid, name.c_str(), NC_CHAR, ndims, dims, &varid), name.c_str()) &&
           put_text_att(ncid, varid, "long_name", long_name) &&
           ok(nc_put_att_text(ncid, varid, "_FillValue", 1, " "), "_FillValue");
}

// A level variable's value and fill attributes: floats, or 16 bits with scale and offset.
bool def_level_var(int ncid, const Options& o, const std::string& name, const LevelVar& v, const int* dims,
                   int& varid) {
    bool good = ok(nc_def_var(ncid, name.c_str(), o.packed ? NC_SHORT : NC_FLOAT, 2, dims, &varid), name.c_str()) &&
                put_text_att(ncid, varid, "long_name", v.long_name) && put_text_att(ncid, varid, "units", v.units);
    if (good && o.packed) {
        // netCDF requires _FillValue to have the variable's own type, hence a short here and a
        // float in the other branch. The scale and offset written must be the ones pack is given,
        // or readers would restore wrong values.
        good = ok(nc_put_att_short(ncid, varid, "_FillValue", NC_SHORT, 1, &PACKED_FILL), "_FillValue") &&
               ok(nc_put_att_float(ncid, varid, "scale_factor", NC_FLOAT, 1, &v.packing.scale), "scale_factor") &&
               ok(nc_put_att_float(ncid, varid, "add_offset", NC_FLOAT, 1, &v.packing.offset), "add_offset");
    } else if (good) {
        good = ok(nc_put_att_float(ncid, varid, "_FillValue", NC_FLOAT, 1, &FILL), "_FillValue");
    }
    return good;
}

bool put_level_values(int ncid, const Options& o, int varid, const std::vector<float>& values, Packing packing,
                      const char* what) {
    // Must choose by o.packed just as def_level_var does. The temporary vector from pack lives
    // until the whole expression ends, so its data pointer is valid during the write.
    return o.packed ? ok(nc_put_var_short(ncid, varid, pack(values, packing).data()), what)
                    : ok(nc_put_var_float(ncid, varid, values.data()), what);
}

bool write_file(const Options& o) {
    const std::vector<Profile> profiles = make_profiles(o);
    const size_t n = profiles.size(), levels = static_cast<size_t>(o.levels);

    int ncid = -1;
    // An existing file is replaced. On failure there is no open file to close, so this is the one
    // early return.
    if (!ok(nc_create(o.out.c_str(), NC_CLOBBER, &ncid), o.out.c_str())) return false;
    int old_fill = 0;
    int prof_dim, level_dim, string8_dim;
    int juld_var, platform_var, lat_var, lon_var;
    LevelVar level_vars[] = {
        {"PRES", "Sea water pressure, equals 0 at sea-level", "decibar", Kind::Pres, PRES_PACKING},
        {"TEMP", "Sea temperature in-situ ITS-90 scale", "degree_Celsius", Kind::Temp, TEMP_PACKING},
        {"PSAL", "Practical salinity", "psu", Kind::Psal, PSAL_PACKING},
    };
    // With prefilling off, cells that are never written have undefined contents, so a variable
    // added below also needs a write after enddef.
    bool good = ok(nc_set_fill(ncid, NC_NOFILL, &old_fill), "fill mode") &&  // every value is written
                ok(nc_def_dim(ncid, "N_PROF", n, &prof_dim), "N_PROF") &&
                ok(nc_def_dim(ncid, "N_LEVELS", levels, &level_dim), "N_LEVELS") &&
                ok(nc_def_dim(ncid, "STRING8", 8, &string8_dim), "STRING8") &&
                put_text_att(ncid, NC_GLOBAL, "title", "Synthetic Argo float vertical profiles") &&
                put_text_att(ncid, NC_GLOBAL, "DATA_TYPE", "Argo profile") &&
                ok(nc_def_var(ncid, "JULD", NC_DOUBLE, 1, &prof_dim, &juld_var), "JULD") &&
                put_text_att(ncid, juld_var, "units", "days since 1950-01-01 00:00:00 UTC");
    const int platform_dims[2] = {prof_dim, string8_dim};
    // The last dimension varies fastest, which matches the index p * levels + i used for the value
    // arrays.
    const int level_dims[2] = {prof_dim, level_dim};
    good = good && ok(nc_def_var(ncid, "PLATFORM_NUMBER", NC_CHAR, 2, platform_dims, &platform_var), "PLATFORM_NUMBER") &&
           put_text_att(ncid, platform_var, "long_name", "Float unique identifier") &&
           ok(nc_def_var(ncid, "LATITUDE", NC_DOUBLE, 1, &prof_dim, &lat_var), "LATITUDE") &&
           put_text_att(ncid, lat_var, "units", "degree_north") &&
           ok(nc_def_var(ncid, "LONGITUDE", NC_DOUBLE, 1, &prof_dim, &lon_var), "LONGITUDE") &&
           put_text_att(ncid, lon_var, "units", "degree_east");
    // Taken by reference so that the ids stay in level_vars for the writing loop.
    for (LevelVar& v : level_vars) {
        if (!good) break;
        good = def_level_var(ncid, o, v.name, v, level_dims, v.varid);
        if (good && o.full) {
            const std::string name = v.name;
            good = def_level_var(ncid, o, name + "_ADJUSTED", v, level_dims, v.adjusted_varid) &&
                   def_text_var(ncid, name + "_QC", 2, level_dims, "quality flag", v.qc_varid) &&
                   def_text_var(ncid, name + "_ADJUSTED_QC", 2, level_dims, "quality flag", v.adjusted_qc_varid);
        }
    }
    int cycle_var = -1, direction_var = -1, data_mode_var = -1, position_qc_var = -1, juld_qc_var = -1;
    if (good && o.full) {
        const int cycle_fill = 99999;
        good = ok(nc_def_var(ncid, "CYCLE_NUMBER", NC_INT, 1, &prof_dim, &cycle_var), "CYCLE_NUMBER") &&
               put_text_att(ncid, cycle_var, "long_name", "Float cycle number") &&
               ok(nc_put_att_int(ncid, cycle_var, "_FillValue", NC_INT, 1, &cycle_fill), "_FillValue") &&
               def_text_var(ncid, "DIRECTION", 1, &prof_dim, "Direction of the station profiles", direction_var) &&
               def_text_var(ncid, "DATA_MODE", 1, &prof_dim, "Delayed mode or real time data", data_mode_var) &&
               def_text_var(ncid, "POSITION_QC", 1, &prof_dim, "Quality on position", position_qc_var) &&
               def_text_var(ncid, "JULD_QC", 1, &prof_dim, "Quality on date and time", juld_qc_var);
    }
    // The classic format takes definitions only in define mode and values only after it, so all
    // variables must be defined above this call.
    good = good && ok(nc_enddef(ncid), "enddef");

    if (good) {
        std::vector<double> juld(n), lat(n), lon(n);
        std::string platform;
        platform.reserve(n * 8);
        for (size_t p = 0; p < n; ++p) {
            juld[p] = profiles[p].juld;
            lat[p] = profiles[p].latitude;
            lon[p] = profiles[p].longitude;
            platform += profiles[p].platform;
        }
        good = ok(nc_put_var_double(ncid, juld_var, juld.data()), "JULD values") &&
               ok(nc_put_var_text(ncid, platform_var, platform.data()), "PLATFORM_NUMBER values") &&
               ok(nc_put_var_double(ncid, lat_var, lat.data()), "LATITUDE values") &&
               ok(nc_put_var_double(ncid, lon_var, lon.data()), "LONGITUDE values");
    }
    for (const LevelVar& v : level_vars) {
        if (!good) break;
        // Made one variable at a time to limit memory: at 40,000,000 levels this array alone takes
        // 160 MB.
        const std::vector<float> values = make_values(o, profiles, v.kind);
        good = put_level_values(ncid, o, v.varid, values, v.packing, v.name);
        if (good && o.full) {
            const std::vector<char> flags = make_flags(o, profiles, values, v.kind, false);
            const std::vector<char> adjusted_flags = make_flags(o, profiles, values, v.kind, true);
            good = put_level_values(ncid, o, v.adjusted_varid, make_adjusted(o, profiles, values, adjusted_flags, v.kind),
                                    v.packing, "adjusted values") &&
                   ok(nc_put_var_text(ncid, v.qc_varid, flags.data()), "flags") &&
                   ok(nc_put_var_text(ncid, v.adjusted_qc_varid, adjusted_flags.data()), "adjusted flags");
        }
    }
    if (good && o.full) {
        std::vector<int> cycles(n);
        std::string direction(n, 'A'), modes(n, 'R'), position_qc(n, '1'), juld_qc(n, '1');
        for (size_t p = 0; p < n; ++p) {
            cycles[p] = profiles[p].cycle;
            modes[p] = profiles[p].data_mode;
            // One draw decides both flags, so no profile has both a bad position and a doubtful
            // date: below 0.02 marks the position, from there to 0.04 the date.
            const double u = uniform(o.seed, 30, p);
            if (u < 0.02) position_qc[p] = '4';
            else if (u < 0.04) juld_qc[p] = '3';
        }
        good = ok(nc_put_var_int(ncid, cycle_var, cycles.data()), "CYCLE_NUMBER values") &&
               ok(nc_put_var_text(ncid, direction_var, direction.data()), "DIRECTION values") &&
               ok(nc_put_var_text(ncid, data_mode_var, modes.data()), "DATA_MODE values") &&
               ok(nc_put_var_text(ncid, position_qc_var, position_qc.data()), "POSITION_QC values") &&
               ok(nc_put_var_text(ncid, juld_qc_var, juld_qc.data()), "JULD_QC values");
    }
    // nc_close stands first so that it runs even after an earlier failure; its own failure also
    // counts, as buffered data may be written only then. A file left incomplete by a failure is
    // not removed.
    return ok(nc_close(ncid), "close") && good;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "make_argo_sample: %s\n"
                 "usage: make_argo_sample OUT.nc --profiles N --levels L [--packed] [--full] [--seed S]\n",
                 why);
    return 2;
}

// Accepts a whole decimal number from 0 up: an empty text leaves end at text, "12x" leaves end at
// the x, and overflow sets errno, which is why errno is cleared first. value is overwritten even
// when the result is false.
bool parse_count(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value matches no branch that needs one and ends as an
        // unexpected argument.
        const bool has_value = i + 1 < argc;
        if (arg == "--profiles" && has_value) {
            if (!parse_count(argv[++i], o.profiles)) return usage("--profiles needs a count");
        } else if (arg == "--levels" && has_value) {
            if (!parse_count(argv[++i], o.levels)) return usage("--levels needs a count");
        } else if (arg == "--seed" && has_value) {
            long seed = 0;
            if (!parse_count(argv[++i], seed)) return usage("--seed needs a number");
            o.seed = static_cast<uint64_t>(seed);
        } else if (arg == "--packed") {
            o.packed = true;
        } else if (arg == "--full") {
            o.full = true;
        } else if (!arg.empty() && arg[0] != '-' && o.out.empty()) {
            // Only the first plain argument is taken; a second one finds o.out filled and is
            // refused.
            o.out = arg;
        } else {
            return usage(("unexpected argument " + arg).c_str());
        }
    }
    if (o.out.empty() || o.profiles < 0 || o.levels < 0) return usage("OUT.nc, --profiles and --levels are needed");
    // The single limits keep the product at 10^10 or less. 100000 profiles by 400 levels is
    // exactly the largest size allowed.
    if (o.profiles > 100000 || o.levels > 100000 ||
        static_cast<size_t>(o.profiles) * static_cast<size_t>(o.levels) > MAX_VALUES)
        return usage("too large: at most 40,000,000 levels in all");
    if (!write_file(o)) return 1;
    std::printf("%s: %ld profiles x %ld levels, %s%s\n", o.out.c_str(), o.profiles, o.levels,
                o.packed ? "packed 16-bit" : "float",
                o.full ? ", with DATA_MODE, the adjusted values and the QC flags" : "");
    return 0;
}
