// Every netCDF-4 form of an Argo file reads exactly as its classic twin, through velmo-csv
// and through load_dataset. The file is shaped like a real one (over a hundred variables,
// ten attributes on a variable, short profiles, fills, a record dimension), because the
// libraries take other paths on such files than on a small fixture.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netcdf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/dataset.h"
#include "tests/child_processes.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"

namespace fs = std::filesystem;

// Builds one synthetic Argo file in classic format, converts or rewrites it into the other netCDF
// forms, and requires the forms to give the same results as the classic file. The data starts in
// add_real_shaped_argo, which fills an NcFixture. read_all then turns a path into a Reading by
// running the command-line tool and loading the file in this process. check_twin tests the classic
// Reading against values worked out by hand before expect_same_reading uses it as the reference.
// The second test does the same with files from a shared folder, each serving as its own
// reference. Outputs go through fixed file names in one scratch folder, so the runs must follow
// one another.
extern char** environ;

namespace {

// N_PROF and N_LEVELS also set the row-major layout of the level data: cell (p, l) sits at p *
// N_LEVELS + l, so profile 3, level 10 is element 190. The special profiles named by number below
// (up to 11) need N_PROF to stay at 12 or more.
constexpr size_t N_PROF = 12, N_LEVELS = 60, N_HISTORY = 3, N_PARAM = 3;
constexpr float FILL = 99999.0f;
// One letter per profile, written as DATA_MODE and indexed by add_parameter, so its length must
// equal N_PROF. The profiles marked R (0, 1, 5 and 8) get fill in their adjusted values and
// errors, and blanks in their adjusted flags.
const std::string DATA_MODES = "RRADDRADRADD";

// Levels actually measured in profile p; profile 5 has none, the rest stop short.
size_t profile_length(size_t p) { return p == 5 ? 0 : N_LEVELS - (p * 7) % 40; }

void char_var(NcFixture& f, const std::string& name, std::vector<std::string> dims, const std::string& text,
              const std::string& long_name, const std::string& conventions = "") {
    f.var(name, NC_CHAR, std::move(dims), text);
    f.att(name, "long_name", long_name);
    if (!conventions.empty()) f.att(name, "conventions", conventions);
    // A _FillValue must have the type of its variable, which for NC_CHAR means a single character.
    f.att(name, "_FillValue", " ");
}

// One character per profile, or per profile and level.
std::string per_profile(const std::function<char(size_t)>& c) {
    std::string text;
    for (size_t p = 0; p < N_PROF; ++p) text += c(p);
    return text;
}
// Profiles vary slowest, the order in which netCDF stores {"N_PROF", "N_LEVELS"}, so the result is
// N_PROF * N_LEVELS = 720 characters.
std::string per_level(const std::function<char(size_t, size_t)>& c) {
    std::string text;
    for (size_t p = 0; p < N_PROF; ++p)
        for (size_t l = 0; l < N_LEVELS; ++l) text += c(p, l);
    return text;
}
// Pads each profile to N_LEVELS with FILL and does not call `v` beyond the profile's length, so
// callers need not handle padding. Profile 0 keeps its 60 levels, profile 11 keeps 23 and pads 37,
// and profile 5 comes out as fill throughout.
std::vector<float> level_values(const std::function<float(size_t, size_t)>& v) {
    std::vector<float> values;
    for (size_t p = 0; p < N_PROF; ++p)
        for (size_t l = 0; l < N_LEVELS; ++l) values.push_back(l < profile_length(p) ? v(p, l) : FILL);
    return values;
}

// The text members are bare pointers, so they must point at storage that outlives the Parameter;
// string literals, as used below, last for the whole run.
struct Parameter {
    const char* name;
    const char* long_name;
    const char* standard_name;
    const char* units;
    float valid_min, valid_max;
    const char* c_format;
    const char* fortran_format;
    float resolution;
};

// With `error` set, the standard name, valid range and axis are left out and the long name is the
// generic one. PRES ends up with ten attributes, the other measured parameters with nine and the
// error variables with six. check_twin needs PRES above eight, which is HDF5's default limit for
// keeping attributes in compact storage.
void float_atts(NcFixture& f, const std::string& name, const Parameter& p, bool error) {
    f.att(name, "long_name", error ? "Contains the error on the adjusted values as determined by the delayed mode QC process" : p.long_name);
    if (!error) f.att(name, "standard_name", p.standard_name);
    f.att(name, "_FillValue", NC_FLOAT, std::vector<float>{FILL});
    f.att(name, "units", p.units);
    if (!error) f.att(name, "valid_min", NC_FLOAT, std::vector<float>{p.valid_min});
    if (!error) f.att(name, "valid_max", NC_FLOAT, std::vector<float>{p.valid_max});
    f.att(name, "C_format", p.c_format);
    f.att(name, "FORTRAN_format", p.fortran_format);
    f.att(name, "resolution", NC_FLOAT, std::vector<float>{p.resolution});
    // The test is on the parameter's name, not the variable's, so PRES_ADJUSTED gets the axis too.
    // Converting to std::string compares the text; comparing the two pointers would not.
    if (!error && std::string(p.name) == "PRES") f.att(name, "axis", "Z");
}

// A parameter's six variables: values, flags, adjusted values and flags, error, and
// the profile flag. `raw` gives the measured value of profile p, level l.
void add_parameter(NcFixture& f, const Parameter& p, const std::function<float(size_t, size_t)>& raw,
                   float adjustment, float error) {
    const std::string n = p.name;
    const std::vector<std::string> levels = {"N_PROF", "N_LEVELS"};
    // A or D in DATA_MODES means the profile has adjusted data. Variable, flag and error below use
    // this one test, so they agree on which profiles are empty.
    auto adjusted = [&](size_t prof) { return DATA_MODES[prof] != 'R'; };
    // The raw values are kept because the flags and the adjusted values are derived from them; the
    // lambdas below hold this vector by reference and run before the function returns.
    const std::vector<float> values = level_values(raw);
    // An interior level of profile 3 and 7 is missing, flagged 9.
    auto flag = [&](size_t prof, size_t l) {
        const float v = values[prof * N_LEVELS + l];
        // The length test must come first: padding cells hold FILL as well and would otherwise be
        // flagged 9 instead of blank.
        if (l >= profile_length(prof)) return ' ';
        // Exact float comparison works here because a missing level holds a copy of the same
        // constant, not a computed number.
        if (v == FILL) return '9';
        // The remainders scatter bad and doubtful flags in a repeatable way. For PRES, with four
        // letters, profile 0 gets '4' at level 16 (272 + 4 = 276 = 12 * 23) and '3' at level 13
        // (91 + 4 = 95 = 5 * 19). Names of the same length share this pattern, so PRES and TEMP
        // differ just where a value is missing.
        if ((prof * 31 + l * 17 + n.size()) % 23 == 0) return '4';
        if ((prof * 13 + l * 7 + n.size()) % 19 == 0) return '3';
        return (prof + l) % 11 == 0 ? '2' : '1';
    };
    f.var(n, NC_FLOAT, levels, values);
    float_atts(f, n, p, false);
    char_var(f, n + "_QC", levels, per_level(flag), "quality flag", "Argo reference table 2");
    // Delayed-mode processing marks a few adjusted values bad or drops them; real-time
    // profiles have no adjusted values at all.
    f.var(n + "_ADJUSTED", NC_FLOAT, levels, level_values([&](size_t prof, size_t l) {
        // Drops some levels that do have a raw value. For PRES in profile 2 this hits level 15,
        // since 10 + 15 + 4 = 29, and again level 44.
        if (!adjusted(prof) || (prof * 5 + l + n.size()) % 29 == 0) return FILL;
        const float v = values[prof * N_LEVELS + l];
        // The fill must pass through unchanged: 99999 plus an adjustment of -0.4 would be an
        // ordinary number that no longer equals _FillValue.
        return v == FILL ? FILL : v + adjustment;
    }));
    float_atts(f, n + "_ADJUSTED", p, false);
    char_var(f, n + "_ADJUSTED_QC", levels, per_level([&](size_t prof, size_t l) {
        if (!adjusted(prof) || l >= profile_length(prof)) return ' ';
        // `flag` looks at the raw values, so a level dropped from the adjusted variable keeps a
        // normal flag: PRES in profile 2, level 15 is '1' over a fill value. A level already
        // missing in the raw data stays '9' unless the remainder makes it '4'.
        return (prof + 3 * l) % 17 == 0 ? '4' : flag(prof, l);
    }), "quality flag", "Argo reference table 2");
    f.var(n + "_ADJUSTED_ERROR", NC_FLOAT, levels,
          level_values([&](size_t prof, size_t) { return adjusted(prof) ? error : FILL; }));
    float_atts(f, n + "_ADJUSTED_ERROR", p, true);
    // The seventh character is a blank, so profile 6 has no overall flag, and profile 7 starts
    // again at 'A'.
    char_var(f, "PROFILE_" + n + "_QC", {"N_PROF"}, per_profile([](size_t prof) { return "ABCDEF "[prof % 7]; }),
             "Global quality flag of " + n + " profile", "Argo reference table 2a");
}

// A multi-profile file with the dimensions, variables and attributes of a real one,
// plus the variables of six more sensors.
void add_real_shaped_argo(NcFixture& f) {
    // Only the first element spells out std::pair, which fixes the element type of the list; the
    // brace pairs after it convert to that type.
    for (auto [name, length] : {std::pair{"DATE_TIME", 14}, {"STRING256", 256}, {"STRING64", 64}, {"STRING32", 32},
                                {"STRING16", 16}, {"STRING8", 8}, {"STRING4", 4}, {"STRING2", 2}})
        f.dim(name, length);
    f.dim("N_PROF", N_PROF).dim("N_PARAM", N_PARAM).dim("N_LEVELS", N_LEVELS).dim("N_CALIB", 1);
    // The classic format allows a single unlimited dimension, and it must come first in the
    // variables that use it. That is why the history variables below are shaped N_HISTORY, N_PROF,
    // and why N_PROF has a fixed length here.
    f.dim("N_HISTORY", N_HISTORY, true);

    char_var(f, "DATA_TYPE", {"STRING16"}, "Argo profile    ", "Data type", "Argo reference table 1");
    char_var(f, "FORMAT_VERSION", {"STRING4"}, "3.1 ", "File format version");
    char_var(f, "HANDBOOK_VERSION", {"STRING4"}, "1.2 ", "Data handbook version");
    char_var(f, "REFERENCE_DATE_TIME", {"DATE_TIME"}, "19500101000000", "Date of reference for Julian days", "YYYYMMDDHHMISS");
    char_var(f, "DATE_CREATION", {"DATE_TIME"}, "20170707155034", "Date of file creation", "YYYYMMDDHHMISS");
    char_var(f, "DATE_UPDATE", {"DATE_TIME"}, "20240102030405", "Date of update of this file", "YYYYMMDDHHMISS");
    std::vector<std::string> platforms, projects, centres;
    for (size_t p = 0; p < N_PROF; ++p) {
        // Platform numbers repeat every three profiles, so 0, 3, 6 and 9 share 6901234. Profile 10
        // is written with a leading blank that fills the eighth character; check_twin expects it
        // to be listed as 6901240 without the blank.
        platforms.push_back(p == 10 ? " 6901240" : std::to_string(6901234 + p % 3));
        projects.push_back(p % 2 ? "ARGO-FRANCE" : "Euro-Argo");
        centres.push_back(p % 4 ? "IF" : "BO");
    }
    char_var(f, "PLATFORM_NUMBER", {"N_PROF", "STRING8"}, nc_text_fields(platforms), "Float unique identifier",
             "WMO float identifier : A9IIIII");
    char_var(f, "PROJECT_NAME", {"N_PROF", "STRING64"}, nc_text_fields(projects, 64), "Name of the project");
    char_var(f, "PI_NAME", {"N_PROF", "STRING64"}, "", "Name of the principal investigator");
    // Built in two steps: the inner call joins three names of 16 characters into 48, and the outer
    // one repeats that block for each profile. The outer width must be N_PARAM * 16, or the blocks
    // would shift against the variable's shape.
    char_var(f, "STATION_PARAMETERS", {"N_PROF", "N_PARAM", "STRING16"},
             nc_text_fields(std::vector<std::string>(N_PROF, nc_text_fields({"PRES", "TEMP", "PSAL"}, 16)), 48),
             "List of available parameters for the station", "Argo reference table 3");
    std::vector<int> cycles;
    // Profile 9 has the fill value as its cycle number, the others count from 1.
    for (size_t p = 0; p < N_PROF; ++p) cycles.push_back(p == 9 ? 99999 : static_cast<int>(p + 1));
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, cycles);
    f.att("CYCLE_NUMBER", "long_name", "Float cycle number");
    f.att("CYCLE_NUMBER", "_FillValue", NC_INT, std::vector<int>{99999});
    char_var(f, "DIRECTION", {"N_PROF"}, per_profile([](size_t p) { return p == 4 ? 'D' : 'A'; }),
             "Direction of the station profiles");
    char_var(f, "DATA_CENTRE", {"N_PROF", "STRING2"}, nc_text_fields(centres, 2), "Data centre in charge of float data processing");
    char_var(f, "DC_REFERENCE", {"N_PROF", "STRING32"}, "", "Station unique identifier in data centre");
    char_var(f, "DATA_STATE_INDICATOR", {"N_PROF", "STRING4"}, nc_text_fields(std::vector<std::string>(N_PROF, "2B"), 4),
             "Degree of processing the data have passed through");
    char_var(f, "DATA_MODE", {"N_PROF"}, DATA_MODES, "Delayed mode or real time data",
             "R : real time; D : delayed mode; A : real time with adjustment");
    char_var(f, "PLATFORM_TYPE", {"N_PROF", "STRING32"}, nc_text_fields(std::vector<std::string>(N_PROF, "ARVOR"), 32), "Type of float");
    char_var(f, "FLOAT_SERIAL_NO", {"N_PROF", "STRING32"}, "", "Serial number of the float");
    char_var(f, "FIRMWARE_VERSION", {"N_PROF", "STRING32"}, "", "Instrument firmware version");
    char_var(f, "WMO_INST_TYPE", {"N_PROF", "STRING4"}, nc_text_fields(std::vector<std::string>(N_PROF, "844"), 4), "Coded instrument type");

    // Profile 8 has no date and profile 6 no position: their fills.
    std::vector<double> juld, juld_location, latitude, longitude;
    for (size_t p = 0; p < N_PROF; ++p) {
        juld.push_back(p == 8 ? 999999.0 : 21000.0 + 9.98 * p + 0.0417 * p);
        // juld.back() is the date just pushed for this same profile, so this line has to follow
        // the one above. A missing date needs its own test, since adding 0.01 to the fill would no
        // longer be the fill.
        juld_location.push_back(p == 8 ? 999999.0 : juld.back() + 0.01);
        // Latitude climbs from -65.25 to about 68.13 in profile 11, so both hemispheres occur. The
        // small 0.0004 term gives decimals beyond the third place: profile 1 is -53.1246.
        latitude.push_back(p == 6 ? 99999.0 : -65.25 + 12.125 * p + 0.0004 * p);
        // Subtracting 360 after profile 0 carries the track over the date line and keeps it within
        // -180 to 180: profile 0 is 178.5, profile 1 is -150.1244 and profile 11 is 163.6316.
        longitude.push_back(p == 6 ? 99999.0 : 178.5 + 31.375 * p - (p > 0 ? 360.0 : 0.0) + 0.0006 * p);
    }
    f.var("JULD", NC_DOUBLE, {"N_PROF"}, juld);
    f.att("JULD", "long_name", "Julian day (UTC) of the station relative to REFERENCE_DATE_TIME");
    f.att("JULD", "standard_name", "time");
    f.att("JULD", "units", "days since 1950-01-01 00:00:00 UTC");
    f.att("JULD", "conventions", "Relative julian days with decimal part (as parts of day)");
    f.att("JULD", "resolution", NC_DOUBLE, std::vector<double>{0.0});
    f.att("JULD", "_FillValue", NC_DOUBLE, std::vector<double>{999999.0});
    f.att("JULD", "axis", "T");
    // Profile 2 has a date with a blank flag and profile 3 a date flagged bad, while the 9 of
    // profile 8 goes with its fill date.
    char_var(f, "JULD_QC", {"N_PROF"}, per_profile([](size_t p) { return p == 8 ? '9' : p == 2 ? ' ' : p == 3 ? '4' : '1'; }),
             "Quality on date and time", "Argo reference table 2");
    f.var("JULD_LOCATION", NC_DOUBLE, {"N_PROF"}, juld_location);
    f.att("JULD_LOCATION", "units", "days since 1950-01-01 00:00:00 UTC");
    f.att("JULD_LOCATION", "_FillValue", NC_DOUBLE, std::vector<double>{999999.0});
    // One limit serves both ends of the valid range, as -limit and limit. `name` is a const char*,
    // hence the conversions to std::string in the comparisons below.
    for (auto [name, values, units, limit, axis] :
         {std::tuple{"LATITUDE", latitude, "degree_north", 90.0, "Y"}, {"LONGITUDE", longitude, "degree_east", 180.0, "X"}}) {
        f.var(name, NC_DOUBLE, {"N_PROF"}, values);
        f.att(name, "long_name", std::string(name) == "LATITUDE" ? "Latitude of the station, best estimate"
                                                                 : "Longitude of the station, best estimate");
        f.att(name, "standard_name", std::string(name) == "LATITUDE" ? "latitude" : "longitude");
        f.att(name, "units", units);
        f.att(name, "_FillValue", NC_DOUBLE, std::vector<double>{99999.0});
        f.att(name, "valid_min", NC_DOUBLE, std::vector<double>{-limit});
        f.att(name, "valid_max", NC_DOUBLE, std::vector<double>{limit});
        f.att(name, "axis", axis);
    }
    // Profiles 1 and 11 have real positions with flags 3 and 4; the 9 of profile 6 matches its
    // fill position.
    char_var(f, "POSITION_QC", {"N_PROF"}, per_profile([](size_t p) { return p == 6 ? '9' : p == 1 ? '3' : p == 11 ? '4' : '1'; }),
             "Quality on position (latitude and longitude)", "Argo reference table 2");
    char_var(f, "POSITIONING_SYSTEM", {"N_PROF", "STRING8"}, nc_text_fields(std::vector<std::string>(N_PROF, "GPS"), 8),
             "Positioning system");
    char_var(f, "VERTICAL_SAMPLING_SCHEME", {"N_PROF", "STRING256"},
             nc_text_fields(std::vector<std::string>(N_PROF, "Primary sampling: averaged [10 sec sampling]"), 256),
             "Vertical sampling scheme", "Argo reference table 16");
    f.var("CONFIG_MISSION_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>(N_PROF, 1));
    f.att("CONFIG_MISSION_NUMBER", "_FillValue", NC_INT, std::vector<int>{99999});

    const Parameter pres{"PRES", "Sea water pressure, equals 0 at sea-level", "sea_water_pressure", "decibar",
                         0.0f, 12000.0f, "%7.1f", "F7.1", 1.0f};
    const Parameter temp{"TEMP", "Sea temperature in-situ ITS-90 scale", "sea_water_temperature", "degree_Celsius",
                         -2.5f, 40.0f, "%9.3f", "F9.3", 0.001f};
    const Parameter psal{"PSAL", "Practical salinity", "sea_water_salinity", "psu", 2.0f, 41.0f, "%9.3f", "F9.3", 0.001f};
    // Pressure rises with depth at steps of a little over 33.3, from 2.1 to about 1967.1 at level
    // 59 of profile 0. The quadratic term keeps the steps from being equal.
    add_parameter(f, pres, [](size_t p, size_t l) { return 2.1f + 33.3f * l + 0.1f * p + 0.0001f * l * l; }, -0.4f, 2.4f);
    add_parameter(f, temp, [](size_t p, size_t l) {
        // Profile 11 is shifted down by 30 and starts near -0.23, so its temperatures are negative
        // from the first level down. Level 10 of profile 3 is the missing interior level that
        // `flag` marks 9.
        return p == 3 && l == 10 ? FILL : 28.417f - 0.517f * l + 0.123f * p - (p == 11 ? 30.0f : 0.0f);
    }, 0.002f, 0.002f);
    add_parameter(f, psal, [](size_t p, size_t l) {
        return p == 7 && l == 2 ? FILL : 34.123f + 0.0117f * l - 0.031f * p;
    }, 0.011f, 0.01f);
    // These six sensors add 36 variables. With them the file has exactly 100, the minimum
    // check_twin accepts, so removing one variable anywhere makes that check fail.
    const Parameter sensors[] = {
        {"DOXY", "Dissolved oxygen", "moles_of_oxygen_per_unit_mass_in_sea_water", "micromole/kg", -5.0f, 600.0f, "%9.3f", "F9.3", 0.001f},
        {"CHLA", "Chlorophyll-A", "mass_concentration_of_chlorophyll_a_in_sea_water", "mg/m3", -0.1f, 100.0f, "%9.4f", "F9.4", 0.025f},
        {"BBP700", "Particle backscattering at 700 nanometers", "none", "m-1", -0.000025f, 0.1f, "%10.8f", "F10.8", 0.0f},
        {"NITRATE", "Nitrate", "moles_of_nitrate_per_unit_mass_in_sea_water", "micromole/kg", -2.0f, 50.0f, "%9.3f", "F9.3", 0.01f},
        {"PH_IN_SITU_TOTAL", "pH", "sea_water_ph_reported_on_total_scale", "dimensionless", 7.3f, 8.5f, "%9.4f", "F9.4", 0.0001f},
        {"CDOM", "Concentration of coloured dissolved organic matter in sea water", "none", "ppb", -1.0f, 375.0f, "%9.3f", "F9.3", 0.001f},
    };
    int k = 0;
    for (const Parameter& s : sensors) {
        ++k;
        // `k` is captured by value and shifts each sensor's values by 1.5, so two sensors do not
        // hold identical data and reading the wrong variable would show.
        add_parameter(f, s, [k](size_t p, size_t l) { return k * 1.5f + 0.37f * l - 0.11f * p; }, 0.5f, 0.1f * k);
    }

    char_var(f, "PARAMETER", {"N_PROF", "N_CALIB", "N_PARAM", "STRING16"}, "",
             "List of parameters with calibration information", "Argo reference table 3");
    for (const char* name : {"SCIENTIFIC_CALIB_EQUATION", "SCIENTIFIC_CALIB_COEFFICIENT", "SCIENTIFIC_CALIB_COMMENT"})
        char_var(f, name, {"N_PROF", "N_CALIB", "N_PARAM", "STRING256"}, "", "Calibration information for this parameter");
    char_var(f, "SCIENTIFIC_CALIB_DATE", {"N_PROF", "N_CALIB", "N_PARAM", "DATE_TIME"}, "", "Date of calibration",
             "YYYYMMDDHHMISS");

    // Three history records per profile, the record dimension of real files.
    const size_t records = N_HISTORY * N_PROF;
    for (auto [name, dim, width, text] :
         {std::tuple{"HISTORY_INSTITUTION", "STRING4", 4, "IF"}, {"HISTORY_STEP", "STRING4", 4, "ARGQ"},
          {"HISTORY_SOFTWARE", "STRING4", 4, "COOA"}, {"HISTORY_SOFTWARE_RELEASE", "STRING4", 4, "2.11"},
          {"HISTORY_REFERENCE", "STRING64", 64, ""}, {"HISTORY_DATE", "DATE_TIME", 14, "20170707155034"},
          {"HISTORY_ACTION", "STRING4", 4, "QCP$"}, {"HISTORY_PARAMETER", "STRING16", 16, ""},
          {"HISTORY_QCTEST", "STRING16", 16, "000FFFFE"}})
        char_var(f, name, {"N_HISTORY", "N_PROF", dim}, nc_text_fields(std::vector<std::string>(records, text), width),
                 "History of the processing");
    for (const char* name : {"HISTORY_START_PRES", "HISTORY_STOP_PRES", "HISTORY_PREVIOUS_VALUE"}) {
        std::vector<float> values(records, FILL);
        // Values stand in every fifth cell, eight of the 36, with fill between them: cell 5 holds
        // 25.
        for (size_t r = 0; r < records; r += 5) values[r] = 5.0f * r;
        f.var(name, NC_FLOAT, {"N_HISTORY", "N_PROF"}, values);
        f.att(name, "long_name", "Pressure or value of the history action");
        f.att(name, "_FillValue", NC_FLOAT, std::vector<float>{FILL});
    }

    for (auto [name, text] : {std::pair{"title", "Argo float vertical profile"}, {"institution", "FR GDAC"},
                              {"source", "Argo float"}, {"history", "2017-07-07T15:50:34Z creation"},
                              {"references", "http://www.argodatamgt.org/Documentation"},
                              {"user_manual_version", "3.1"}, {"Conventions", "Argo-3.1 CF-1.6"},
                              {"featureType", "trajectoryProfile"}})
        f.att("", name, text);
}

// An exit code of -1 means the program was not started; `err` then holds the reason instead of the
// program's own messages.
struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

// Runs a program found on PATH, its output gathered through files in `scratch`.
Outcome run(const std::vector<std::string>& args, const std::string& scratch) {
    // The two names are the same for every call and the files are truncated each time, so two runs
    // must not share a scratch folder at once. The contents are copied into the Outcome before
    // returning.
    const std::string out_file = scratch + "/stdout", err_file = scratch + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into `args`, which outlives the spawn. The const_cast fits the C
    // signature, which takes char* but does not write through it, and the closing null marks the
    // end of the list.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno, so the message below
    // is made from `spawned`. The child gets this process's environment unchanged.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.err = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is mapped above 128 as shells do, so a segmentation fault (signal 11)
    // reads as 139 and cannot pass for a success.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_bytes(out_file);
    outcome.err = read_bytes(err_file);
    return outcome;
}

// The first word is the command and the rest are options placed after the file's path. check_twin
// refers to these rows by index (0 the list, 1 the raw levels, 2 the adjusted ones), so a new row
// belongs at the end.
const std::vector<std::vector<std::string>> COMMANDS = {{"list"}, {"levels", "all"}, {"levels", "all", "--adjusted", "--qc=good"}};

std::string command_text(const std::vector<std::string>& command) {
    std::string text = "velmo-csv " + command[0] + " F";
    for (size_t i = 1; i < command.size(); ++i) text += " " + command[i];
    return text;
}

// All a file gives: the commands' outcomes (its path in messages made "F"), and the
// loaded dataset's sizes and arrays as bytes.
struct Reading {
    std::vector<Outcome> commands;
    // The starting values describe a file that did not load: when load_dataset fails, read_all
    // returns early and the fields below keep them.
    LoadResult loaded = LoadResult::OpenFailed;
    std::string load_failure;
    uint32_t n_prof = 0, n_levels = 0;
    std::string headers;
    int levels_result = -1;
    std::string levels_failure;
    std::string levels;
    // The same level read by readers side by side, each a range of profiles, for each of
    // SPLIT_READERS: its result and its bytes.
    std::vector<std::pair<int, std::string>> split_levels;
    uint32_t chunk_profiles = 0;  // as the load found them
};

// Fewer readers than profiles, one that leaves a short last range, and more than profiles.
constexpr int SPLIT_READERS[] = {2, 5, 15};

template <class T>
void append_bytes(std::string& bytes, const DataArray<T>& array, size_t count) {
    // Arrays are compared as raw bytes, so identical NaNs count as equal and 0.0 differs from
    // -0.0. A null array leaves a marker, so that it is not taken for an array of no elements.
    if (array) bytes.append(reinterpret_cast<const char*>(array.get()), count * sizeof(T));
    else bytes += "<no array>";
}

// Runs the commands first, then loads the file in this process. Failures are recorded, not
// asserted, because an original that cannot be read is a valid reference as long as its copies
// fail in the same way.
Reading read_all(const std::string& path, const std::string& scratch) {
    Reading r;
    for (const std::vector<std::string>& command : COMMANDS) {
        std::vector<std::string> args = {VELMO_CSV, command[0], path};
        args.insert(args.end(), command.begin() + 1, command.end());
        Outcome outcome = run(args, scratch);
        // Twin and form have different paths, so messages that quote the path would never match.
        // The loop ends because the single letter put in is shorter than the path and each pass
        // removes one occurrence.
        for (size_t at; (at = outcome.err.find(path)) != std::string::npos;) outcome.err.replace(at, path.size(), 1, 'F');
        r.commands.push_back(outcome);
    }
    ProfileDataset d;
    std::string summary;
    ReadFailure failure;
    r.loaded = load_dataset(d, path, summary, &failure);
    r.load_failure = describe_failure(failure);
    if (r.loaded != LoadResult::Loaded) return r;
    r.n_prof = d.n_prof;
    r.n_levels = d.n_levels;
    r.chunk_profiles = d.level_chunk_profiles;
    const ProfileTable& t = d.profiles;
    // The order of the arrays is part of the comparison: both readings append the same fields in
    // the same sequence, so a differing byte means a differing value. The arrays are taken by
    // pointer to avoid copying them.
    for (const auto* a : {&t.year, &t.month, &t.day, &t.platform}) append_bytes(r.headers, *a, d.n_prof);
    for (const auto* a : {&t.latitude, &t.longitude}) append_bytes(r.headers, *a, d.n_prof);
    r.headers.append(reinterpret_cast<const char*>(&d.axes), sizeof d.axes);
    ReadFailure level_failure;
    r.levels_result = read_dataset_levels(d, &level_failure);
    r.levels_failure = describe_failure(level_failure);
    auto level_bytes = [&d](std::string& bytes) {
        for (const auto* a : {&d.levels[PRES], &d.levels[TEMP], &d.levels[PSAL]})
            append_bytes(bytes, *a, size_t{d.n_prof} * d.n_levels);
    };
    // The bytes are copied out before the loop below reads the levels again into the same dataset.
    // After a failed read `levels` stays empty, whatever the arrays hold.
    if (r.levels_result == 0) level_bytes(r.levels);
    for (int readers : SPLIT_READERS) {
        // Side-by-side reading is forced, so the split happens whatever the size of the file. The
        // settings stay on `d`, so the plain read above has to come first.
        d.reader.side_by_side = SideBySide::Always;
        d.reader.readers = readers;
        std::pair<int, std::string> split{read_dataset_levels(d), ""};
        if (split.first == 0) level_bytes(split.second);
        r.split_levels.push_back(split);
    }
    release_dataset(d);
    return r;
}

// Where two outputs first differ, for a message that stays short.
std::string difference(const std::string& twin, const std::string& form) {
    if (twin == form) return "the same";
    // The form with two end iterators stops at the end of the shorter string. If one output is a
    // prefix of the other, the position is the shorter length: "abc" against "abcd" gives 3.
    const size_t at = std::mismatch(twin.begin(), twin.end(), form.begin(), form.end()).first - twin.begin();
    auto near = [at](const std::string& s) {
        std::string quoted(1, '"');
        // Shows up to 60 bytes starting 20 before the difference, or from the start when it lies
        // nearer than that. `at` never exceeds the length of either string, so the start is valid
        // for append, which throws on a position past the end.
        return quoted.append(s, at < 20 ? 0 : at - 20, 60).append(1, '"');
    };
    return std::to_string(form.size()) + " bytes against the twin's " + std::to_string(twin.size()) +
           ", first differing at byte " + std::to_string(at) + ": " + near(form) + " against " + near(twin);
}

// The checks are expectations, so one bad form does not stop the rows after it. The commands and
// the load result are compared even when neither file loads; the arrays need both loaded.
void expect_same_reading(const std::string& row, const Reading& twin, const Reading& form) {
    for (size_t c = 0; c < COMMANDS.size(); ++c) {
        const Outcome &a = twin.commands[c], &b = form.commands[c];
        EXPECT_TRUE(b.exit_code == a.exit_code && b.out == a.out && b.err == a.err)
            << row << ": " << command_text(COMMANDS[c]) << " exits " << b.exit_code << " (the twin " << a.exit_code
            << ")\n  message: \"" << b.err << "\" (the twin \"" << a.err << "\")\n  output: " << difference(a.out, b.out);
    }
    EXPECT_TRUE(form.loaded == twin.loaded && form.load_failure == twin.load_failure)
        << row << ": load_dataset gives " << static_cast<int>(form.loaded) << " (" << form.load_failure << "), the twin "
        << static_cast<int>(twin.loaded) << " (" << twin.load_failure << ")";
    if (form.loaded != LoadResult::Loaded || twin.loaded != LoadResult::Loaded) return;
    EXPECT_EQ(form.n_prof, twin.n_prof) << row;
    EXPECT_EQ(form.n_levels, twin.n_levels) << row;
    EXPECT_TRUE(form.headers == twin.headers) << row << ": header arrays " << difference(twin.headers, form.headers);
    EXPECT_TRUE(form.levels_result == twin.levels_result && form.levels_failure == twin.levels_failure)
        << row << ": read_dataset_levels gives " << form.levels_result << " (" << form.levels_failure << "), the twin "
        << twin.levels_result << " (" << twin.levels_failure << ")";
    EXPECT_TRUE(form.levels == twin.levels) << row << ": level arrays " << difference(twin.levels, form.levels);
    for (size_t k = 0; k < form.split_levels.size(); ++k) {
        // The split reads are held against this form's own plain read, not the twin's. A fault in
        // splitting is thus reported apart from a fault in reading the format.
        EXPECT_EQ(form.split_levels[k].first, form.levels_result) << row << ", " << SPLIT_READERS[k] << " readers";
        EXPECT_TRUE(form.split_levels[k].second == form.levels)
            << row << ", " << SPLIT_READERS[k] << " readers side by side: level arrays "
            << difference(form.levels, form.split_levels[k].second);
    }
}

int file_format(const std::string& path) {
    int ncid = -1, format = -1;
    // -1 equals none of the NC_FORMAT constants, so a file that cannot be opened fails the
    // caller's comparison without a separate check.
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return -1;
    nc_inq_format(ncid, &format);
    nc_close(ncid);
    return format;
}

struct Form {
    std::string name;
    // Empty when the file could not be written; the test then skips the row.
    std::string path;
    int format;  // as nc_inq_format gives it, so that no row tests a form it is not
};

// What the twin gives is worked out again here, so that agreeing with it means something.
void check_twin(const std::string& path, const Reading& twin) {
    // In a helper function ASSERT leaves this function alone, and the calling test goes on to its
    // rows.
    ASSERT_EQ(file_format(path), NC_FORMAT_CLASSIC);
    int ncid = -1, nvars = 0, natts = 0, pres = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    nc_inq_nvars(ncid, &nvars);
    nc_inq_varid(ncid, "PRES", &pres);
    nc_inq_varnatts(ncid, pres, &natts);
    nc_close(ncid);
    EXPECT_GE(nvars, 100);
    EXPECT_GT(natts, 8);

    for (size_t c = 0; c < COMMANDS.size(); ++c) {
        EXPECT_EQ(twin.commands[c].exit_code, 0) << command_text(COMMANDS[c]) << ": " << twin.commands[c].err;
        EXPECT_EQ(twin.commands[c].err, "") << command_text(COMMANDS[c]);
    }
    const std::vector<std::string> list = lines_of(twin.commands[0].out);
    // This must be an ASSERT, since the lines below index up to list[10].
    ASSERT_EQ(list.size(), N_PROF);
    // Day 21000 is 2007-07-01; profile 6 has no position.
    EXPECT_EQ(list[0], "0001,6901234,2007/07/01,-65.250,+178.500\r");
    EXPECT_EQ(list[6].substr(0, 13), "0007,6901234,");
    EXPECT_EQ(list[10].substr(0, 13), "0011,6901240,");
    // One line per cell, padding and missing levels included: 12 * 60 = 720.
    EXPECT_EQ(lines_of(twin.commands[1].out).size(), N_PROF * N_LEVELS);
    EXPECT_NE(twin.commands[2].out, twin.commands[1].out) << "the adjusted values and flags change nothing";
    EXPECT_EQ(twin.loaded, LoadResult::Loaded);
    EXPECT_EQ(twin.n_prof, N_PROF);
    EXPECT_EQ(twin.n_levels, N_LEVELS);
    EXPECT_EQ(twin.levels_result, 0);
}

// Copies every variable of the classic twin through netCDF4-python: deflated, with
// checksums, one chunk per profile, big-endian.
const char* PYTHON_COPY = R"(
import sys, netCDF4
src = netCDF4.Dataset(sys.argv[1])
dst = netCDF4.Dataset(sys.argv[2], 'w', format='NETCDF4')
for name, d in src.dimensions.items():
    dst.createDimension(name, None if d.isunlimited() else len(d))
dst.setncatts({a: src.getncattr(a) for a in src.ncattrs()})
for name, v in src.variables.items():
    v.set_auto_maskandscale(False)
    atts = {a: v.getncattr(a) for a in v.ncattrs()}
    fill = atts.pop('_FillValue', None)
    chunks = [1] + [max(len(src.dimensions[d]), 1) for d in v.dimensions[1:]]
    endian = 'big' if v.datatype.kind in 'iuf' else 'native'  # text has no byte order
    w = dst.createVariable(name, v.datatype, v.dimensions, zlib=True, complevel=4, shuffle=True,
                           fletcher32=True, chunksizes=chunks, endian=endian, fill_value=fill)
    w.set_auto_maskandscale(False)
    w.setncatts(atts)
    w[:] = v[:]
dst.close()
)";

// A python3 that has the netCDF4 module: the system's, or the first on PATH.
std::string python_with_netcdf4(const std::string& scratch) {
    // A missing interpreter gives -1 and a failed import a nonzero code, so both move on to the
    // next candidate.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (run({python, "-c", "import netCDF4"}, scratch).exit_code == 0) return python;
    return "";
}

TEST(Netcdf4Forms, EveryFormReadsAsItsClassicTwin) {
    NcFixture f;
    add_real_shaped_argo(f);
    const std::string twin_path = f.write("twin.nc");
    ASSERT_FALSE(twin_path.empty());
    const std::string scratch = f.folder();
    const Reading twin = read_all(twin_path, scratch);
    check_twin(twin_path, twin);

    auto written = [&](const std::string& name, NcFormat format, NcStorage storage = {}, bool unlimited_profiles = false) {
        // Stating N_PROF again replaces it in place, so the order of dimensions is kept. When it
        // is unlimited the file has two unlimited dimensions with N_HISTORY, which needs the full
        // netCDF-4 model and not a classic one.
        f.storage(storage).dim("N_PROF", N_PROF, unlimited_profiles);
        const std::string path = f.write(name, format);
        // Puts the default storage and the fixed N_PROF back, so that a row does not inherit the
        // settings of the one before.
        f.storage({}).dim("N_PROF", N_PROF);
        return path;
    };
    // The files are written while this list is built, in the order of the rows. Each carries the
    // format constant it should have, so a writer that quietly produced another format is caught
    // below.
    std::vector<Form> forms = {
        {"nccopy -k classic", nccopied(twin_path, scratch, "nc3.nc", {"-k", "classic"}), NC_FORMAT_CLASSIC},
        {"nccopy -k 64-bit offset", nccopied(twin_path, scratch, "nc6.nc", {"-k", "64-bit offset"}), NC_FORMAT_64BIT_OFFSET},
        {"nccopy -k cdf5", nccopied(twin_path, scratch, "nc5.nc", {"-k", "cdf5"}), NC_FORMAT_CDF5},
        {"nccopy -k nc4", nccopied(twin_path, scratch, "nc4.nc", {"-k", "nc4"}), NC_FORMAT_NETCDF4},
        {"nccopy -k nc7", nccopied(twin_path, scratch, "nc7.nc", {"-k", "nc7"}), NC_FORMAT_NETCDF4_CLASSIC},
        {"nccopy -k nc4 -d1 -s", nccopied(twin_path, scratch, "nc4d1s.nc", {"-k", "nc4", "-d1", "-s"}), NC_FORMAT_NETCDF4},

        {"netCDF-4 chunked, deflate, shuffle, fletcher32",
         written("filters.nc", NcFormat::Netcdf4, {.chunk_per_record = true, .deflate_level = 5, .shuffle = true, .fletcher32 = true}),
         NC_FORMAT_NETCDF4},
        // Chunks of 5 profiles and half the levels: the ranges side by side are cut at 5 and 10.
        {"netCDF-4 deflated in chunks of 5 profiles",
         written("chunks5.nc", NcFormat::Netcdf4, {.chunk_steps = 5, .deflate_level = 1, .shuffle = true}),
         NC_FORMAT_NETCDF4},
        {"netCDF-4 big-endian", written("big.nc", NcFormat::Netcdf4, {.endian = NC_ENDIAN_BIG}), NC_FORMAT_NETCDF4},
        {"netCDF-4 unlimited N_PROF", written("unlimited.nc", NcFormat::Netcdf4, {}, true), NC_FORMAT_NETCDF4},
        {"netCDF-4 classic model", written("classic_model.nc", NcFormat::Netcdf4Classic), NC_FORMAT_NETCDF4_CLASSIC},
    };
    // HDF5 resolves a name that is a symbolic link, which the reader may not: it reads the
    // file the link names.
    const std::string link = scratch + "/link.nc";
    // The link's target is relative and resolves within the scratch folder, so it names the file
    // made by the plain "nccopy -k nc4" row, which must have been written by now.
    forms.push_back({"nccopy -k nc4 through a symbolic link", ::symlink("nc4.nc", link.c_str()) == 0 ? link : "",
                     NC_FORMAT_NETCDF4});
    const std::string python = python_with_netcdf4(scratch);
    if (!python.empty()) {
        const std::string path = scratch + "/python.nc";
        const Outcome copy = run({python, "-c", PYTHON_COPY, twin_path, path}, scratch);
        EXPECT_EQ(copy.exit_code, 0) << "netCDF4-python: " << copy.err;
        forms.push_back({"netCDF4-python zlib, fletcher32, per-profile chunks, big-endian",
                         copy.exit_code == 0 ? path : "", NC_FORMAT_NETCDF4});
    }

    for (const Form& form : forms) {
        if (form.path.empty()) continue;  // its writer's failure is reported already
        EXPECT_EQ(file_format(form.path), form.format) << form.name;
        const Reading reading = read_all(form.path, scratch);
        expect_same_reading(form.name, twin, reading);
        // The chunk the load reports, by which the ranges are cut.
        if (form.name.find("chunks of 5") != std::string::npos) {
            EXPECT_EQ(reading.chunk_profiles, 5u) << form.name;
        } else if (form.name.find("chunked") != std::string::npos || form.format != NC_FORMAT_NETCDF4) {
            // Rows are picked by their names, so rewording one can change what is checked. One
            // profile is expected for the per-record chunks and for the classic, 64-bit offset,
            // CDF-5 and classic-model rows; the remaining netCDF-4 rows get no check, since the
            // library or nccopy chose their layout.
            EXPECT_EQ(reading.chunk_profiles, 1u) << form.name;
        }
    }
    // The skip comes last because it returns from the test at once; placed earlier it would leave
    // out the other rows.
    if (python.empty()) GTEST_SKIP() << "the netCDF4-python row needs python3 with netCDF4 (python3-netcdf4); the other rows ran";
}

// The real files, each made netCDF-4 by nccopy, read as the originals: the same lines,
// or the same failure (GL_PR_PF_5906438.nc has no N_PROF, BD6901494_352.nc no TEMP).
TEST(Netcdf4Forms, RealFilesReadAsTheirOriginals) {
    std::vector<fs::path> originals;
    // With an error code, a folder that does not exist gives an empty iteration instead of an
    // exception, and the test is skipped.
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_SHARED_DATA, error))
        if (e.path().extension() == ".nc") originals.push_back(e.path());
    if (originals.empty()) GTEST_SKIP() << "no real files in " << VELMO_SHARED_DATA;
    // Directory order is unspecified; sorting keeps the order of messages the same between runs.
    std::sort(originals.begin(), originals.end());
    // No variables are stated here: the fixture just provides the temporary folder and keeps it
    // until the test ends.
    NcFixture f;
    const std::string scratch = f.folder();
    for (const fs::path& original : originals) {
        const Reading twin = read_all(original.string(), scratch);
        const std::string stem = original.stem().string();
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-k", "nc4"}, {"-k", "nc7"}, {"-k", "nc4", "-d1", "-s"}}) {
            std::string name = original.filename().string() + " nccopy";
            for (const std::string& o : options) name += " " + o;
            // The number of options goes into the name because two of the sets share "nc4": they
            // become stem_nc4_2.nc and stem_nc4_4.nc, and neither overwrites the other.
            const std::string path = nccopied(original.string(), scratch, stem + "_" + options[1] + "_" +
                                                                         std::to_string(options.size()) + ".nc", options);
            if (!path.empty()) expect_same_reading(name, twin, read_all(path, scratch));
        }
    }
}

}  // namespace
