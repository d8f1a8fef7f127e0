// velmo-csv levels --variables, run as built: B-files written and read back by
// netCDF4-python with the Argo rules, through both routes (a classic file in process, its
// netCDF-4 form in the reader), its failures and usage errors, and the level rows by name
// against the output without the option.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_processes.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"

namespace fs = std::filesystem;


namespace {

// Writes a B-file (PRES without partners; DOXY, CHLA, BBP700, NITRATE with theirs; a
// double XDBL without any; DATA_MODE R, D, A), copies a file to netCDF-4, and checks a CSV
// against its own read of the file: values by DATA_MODE, fills, flags, --qc=good, the
// formats of the rows and, for a variable without one, the value read back bit for bit.
const char* const B_FILE_PY = R"PY(import sys
import numpy as np
import netCDF4

FILL = 99999.0
GOOD = set("1258")
# The formats velmo-csv's rows give; None: the shortest text that reads back as the value.
FORMATS = {"PRES": (6, 1), "TEMP": (6, 3), "PSAL": (6, 3), "DOXY": (0, 3), "NITRATE": (0, 3), "CHLA": (0, 5)}


def write(path, form, synthetic=False):
    d = netCDF4.Dataset(path, "w", format=form)
    n_prof, n_levels = 3, 4
    d.createDimension("N_PROF", n_prof)
    d.createDimension("N_LEVELS", n_levels)
    d.createDimension("STRING8", 8)
    d.createDimension("N_PARAM", 5)
    d.createDimension("STRING16", 16)
    juld = d.createVariable("JULD", "f8", ("N_PROF",), fill_value=999999.0)
    juld.units = "days since 1950-01-01 00:00:00 UTC"
    juld[:] = [20000.25, 20010.5, 20020.75]
    platform = d.createVariable("PLATFORM_NUMBER", "S1", ("N_PROF", "STRING8"))
    platform[:] = netCDF4.stringtochar(np.array(["6901494 "] * 3, "S8"))
    for name, values in (("LATITUDE", [5.25, -33.5, 10.0]), ("LONGITUDE", [137.125, -5.75, 20.0])):
        v = d.createVariable(name, "f8", ("N_PROF",), fill_value=99999.0)
        v[:] = values
    if synthetic:
        # Each parameter its own mode; CHLA named only in the first two profiles.
        modes = d.createVariable("PARAMETER_DATA_MODE", "S1", ("N_PROF", "N_PARAM"))
        modes[:] = np.array([list("RDAR "), list("DARDR"), list("ADDA ")], "S1")
        names = d.createVariable("STATION_PARAMETERS", "S1", ("N_PROF", "N_PARAM", "STRING16"))
        rows = [["PRES", "DOXY", "CHLA", "NITRATE", "BBP700"], ["BBP700", "NITRATE", "PRES", "CHLA", "DOXY"],
                ["DOXY", "PRES", "NITRATE", "BBP700", ""]]
        names[:] = netCDF4.stringtochar(np.array([[n.ljust(16) for n in row] for row in rows], "S16"))
    else:
        mode = d.createVariable("DATA_MODE", "S1", ("N_PROF",))
        mode[:] = np.array([b"R", b"D", b"A"])
    rng = np.random.default_rng(29)
    shape = (n_prof, n_levels)
    pres = d.createVariable("PRES", "f4", ("N_PROF", "N_LEVELS"), fill_value=np.float32(FILL))
    pres[:] = [[2.1, 10.4, 50.0, FILL], [1.3, 5.6, 100.7, 200.2], [0.5, 1.1, 1.2, FILL]]
    ranges = {"DOXY": (150, 260), "CHLA": (0, 2), "BBP700": (1e-4, 3e-2), "NITRATE": (0, 35)}
    for name, (low, high) in ranges.items():
        for suffix in ("", "_ADJUSTED"):
            v = d.createVariable(name + suffix, "f4", ("N_PROF", "N_LEVELS"), fill_value=np.float32(FILL))
            values = rng.uniform(low, high, shape).astype(np.float32)
            values[0, 3] = FILL
            if suffix:
                values[1, 1] = FILL  # an adjusted fill stays a fill
            v[:] = values
            q = d.createVariable(name + suffix + "_QC", "S1", ("N_PROF", "N_LEVELS"))
            flags = np.array(list("1234" "5 89" "1413" if suffix else "1111" "4312" "8 21"), "S1").reshape(shape)
            q[:] = flags
    # A double without a row and without partners: values a float would not hold.
    x = d.createVariable("XDBL", "f8", ("N_PROF", "N_LEVELS"), fill_value=FILL)
    x[:] = np.array([[0.1, 1 / 3, 1e-300, 123456789.123456789], [-2.5e-8, np.pi, np.e, 6.02214076e23],
                     [FILL, 1.0000000000000002, -0.0, 7e10]])
    d.close()


def mode_of(d, name, p):
    # Argo: a parameter's own mode where the file names them, else the profile's
    if "PARAMETER_DATA_MODE" in d.variables and "STATION_PARAMETERS" in d.variables:
        names = d["STATION_PARAMETERS"][p].filled(b" ") if np.ma.isMA(d["STATION_PARAMETERS"][p]) else d["STATION_PARAMETERS"][p]
        for i in range(names.shape[0]):
            if names[i].tobytes().decode().rstrip(" \0") == name:
                return d["PARAMETER_DATA_MODE"][p, i].tobytes().decode()
        return " "
    return d["DATA_MODE"][p].tobytes().decode()


def expected_values(d, name, p, adjusted, qc):
    mode = mode_of(d, name, p)
    take_adjusted = adjusted and mode in "AD"
    var = d[name + "_ADJUSTED" if take_adjusted else name]
    values = np.ma.filled(var[p, :].astype(var.dtype), FILL)
    flags = None
    if qc:
        raw = d[(name + "_ADJUSTED_QC") if take_adjusted else name + "_QC"][p, :]
        flags = [c.decode() if c not in (b"", b"\x00") else " " for c in np.ma.filled(raw, b" ")]
        flags = [f if f in "0123456789" else " " for f in flags]
    if qc == "good":
        values = np.array([v if f in GOOD else FILL for v, f in zip(values, flags)], var.dtype)
    return values, var.dtype, flags


def same(field, value, dtype, name):
    if name in FORMATS:
        width, decimals = FORMATS[name]
        return field == "%*.*f" % (width, decimals, value)
    parsed = np.float32(field) if dtype == np.float32 else np.float64(field)
    # bit for bit, -0.0 included
    return parsed.tobytes() == np.array(value, dtype).tobytes()


def check(nc_path, csv_path, names, adjusted, qc, first, last):
    d = netCDF4.Dataset(nc_path)
    d.set_auto_mask(True)
    lines = open(csv_path, newline="").read().split("\r\n")
    assert lines[-1] == "", "no CR LF at the end"
    lines = lines[:-1]
    header = lines.pop(0)
    wanted = ["profile"] + [n.lower() for n in names] + ([n.lower() + "_qc" for n in names] if qc else [])
    assert header == ",".join(wanted), header
    n_levels = d.dimensions["N_LEVELS"].size
    assert len(lines) == (last - first + 1) * n_levels, len(lines)
    at = 0
    for p in range(first - 1, last):
        columns = [expected_values(d, name, p, adjusted, qc) for name in names]
        for level in range(n_levels):
            fields = lines[at].split(",")
            at += 1
            assert fields[0] == str(p + 1), (fields, p)
            for k, name in enumerate(names):
                values, dtype, flags = columns[k]
                assert same(fields[1 + k], values[level], dtype, name), (name, p, level, fields[1 + k], values[level])
                if qc:
                    assert fields[1 + len(names) + k] == flags[level], (name, p, level, fields, flags)
            assert len(fields) == 1 + len(names) * (2 if qc else 1), fields
    print("checked", len(lines), "lines")


def copy(source, target):
    # the file as netCDF-4, deflated, through an independent writer
    s = netCDF4.Dataset(source)
    t = netCDF4.Dataset(target, "w", format="NETCDF4")
    for name, dim in s.dimensions.items():
        t.createDimension(name, None if dim.isunlimited() else dim.size)
    for name, v in s.variables.items():
        s[name].set_auto_maskandscale(False)
        fill = v.getncattr("_FillValue") if "_FillValue" in v.ncattrs() else None
        w = t.createVariable(name, v.dtype, v.dimensions, zlib=True, fill_value=fill)
        w.setncatts({a: v.getncattr(a) for a in v.ncattrs() if a != "_FillValue"})
        w.set_auto_maskandscale(False)
        w[:] = v[:]
    t.close()


if sys.argv[1] == "write":
    write(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "synthetic")
elif sys.argv[1] == "copy":
    copy(sys.argv[2], sys.argv[3])
else:
    # check NC CSV NAMES ADJUSTED(0/1) QC(none/flags/good) FIRST LAST
    check(sys.argv[2], sys.argv[3], sys.argv[4].split(","), sys.argv[5] == "1",
          None if sys.argv[6] == "none" else sys.argv[6], int(sys.argv[7]), int(sys.argv[8]))
)PY";

using Outcome = Finished;

// One run of velmo-csv levels and what the script needs to check it. `selection` is the range as
// typed, while `first` and `last` are the same range as numbers, counted from 1 with both ends
// included. The two have to agree, because the script expects (last - first + 1) times the number
// of levels as its line count: "2-3" over 4 levels is 8 lines.
struct Checked {
    std::string variables;
    bool adjusted;
    // The word also goes to the script, where "none" means no flag columns and "good" means that a
    // value whose flag is not 1, 2, 5 or 8 is expected as the fill 99999.
    const char* qc;  // none, flags or good
    std::string selection;
    int first, last;
};

// Gives each test a temporary folder of its own that holds the Python script, the netCDF files and
// the outputs. Python writes a file, velmo-csv turns it into CSV, and Python reads both again to
// compare them. Child processes share the names stdout and stderr in the folder, so they are run
// one after another.
class NamedLevels : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "named_levels_test.XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer and
        // `pattern` holds the real path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before Python is started on it.
        std::ofstream(folder_ / "b_file.py") << B_FILE_PY;
    }
    // Takes the script, the netCDF files and the outputs away together.
    void TearDown() override { fs::remove_all(folder_); }

    Outcome spawn(std::vector<std::string> args) {
        return run_child(Command{args}, (folder_ / "stdout").string(), (folder_ / "stderr").string(), 120);
    }
    // The arguments come by value, so the program's path is put in front of a copy and the caller
    // can go on using its own list.
    Outcome csv(std::vector<std::string> args) {
        args.insert(args.begin(), VELMO_CSV);
        return spawn(args);
    }
    // Runs the same interpreter that have_netcdf4_python asks, so a test that was not skipped
    // finds the modules here too.
    Outcome python(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3", (folder_ / "b_file.py").string()});
        return spawn(args);
    }
    // The result is 0 only if the shell ran and both imports worked. Tests that need the script
    // skip on false, so a machine without the modules reports no failure.
    static bool have_netcdf4_python() {
        return std::system("/usr/bin/python3 -c 'import netCDF4, numpy' >/dev/null 2>&1") == 0;
    }
    // The B-file in both forms: classic (read in process) and netCDF-4 (read by the reader).
    std::vector<std::string> b_files(bool synthetic = false) {
        std::vector<std::string> paths;
        for (const char* form : {"NETCDF3_CLASSIC", "NETCDF4"}) {
            // The prefix keeps the plain and the synthetic file apart when one test asks for both.
            const std::string path = (folder_ / (std::string(synthetic ? "s_" : "b_") + form + ".nc")).string();
            const Outcome written = python({"write", path, form, synthetic ? "synthetic" : "plain"});
            // Not an ASSERT, which returns without a value and so cannot be used in a function
            // that returns the paths.
            EXPECT_EQ(written.exit_code, 0) << written.err;
            paths.push_back(path);
        }
        return paths;
    }

    // velmo-csv's CSV of `c`, checked by the independent read.
    void expect_checked(const std::string& path, const Checked& c) {
        const std::string out = (folder_ / "out.csv").string();
        // The header is always asked for, because the script takes the first line off and compares
        // it with the lower-case variable names in the order given.
        std::vector<std::string> args = {"levels", path, c.selection, "--header", "--variables=" + c.variables, "-o", out};
        if (c.adjusted) args.push_back("--adjusted");
        // Wrapped in a std::string so that the characters are compared and not the pointers.
        if (std::string(c.qc) == "flags") args.push_back("--qc");
        if (std::string(c.qc) == "good") args.push_back("--qc=good");
        const Outcome written = csv(args);
        // A fatal failure leaves only this helper; the loops in the tests go on with their next
        // case.
        ASSERT_EQ(written.exit_code, 0) << written.err;
        // A warning on standard error counts as a failure even when the exit code is 0.
        EXPECT_EQ(written.err, "");
        // The order is fixed by the script's check command: file, CSV, names, adjusted as 1 or 0,
        // flags, first and last profile.
        const Outcome checked = python({"check", path, out, c.variables, c.adjusted ? "1" : "0", c.qc,
                                        std::to_string(c.first), std::to_string(c.last)});
        EXPECT_EQ(checked.exit_code, 0) << c.variables << " " << c.qc << ": " << checked.err;
    }

    fs::path folder_;
};

TEST_F(NamedLevels, BFileVariablesEqualAnIndependentRead) {
    if (!have_netcdf4_python()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    // The profiles have DATA_MODE R, D and A. With adjusted values and good flags, profile 2 reads
    // the adjusted flags "5 89", so levels 1 and 3 keep their values while the blank and the 9
    // give 99999. Without --adjusted the same profile reads "4312" and keeps levels 3 and 4. XDBL
    // has no flags and no adjusted partner, so it appears only in cases that ask for neither.
    const Checked cases[] = {
        // In the order given, a double without a row among them.
        {"DOXY,PRES,BBP700,CHLA,NITRATE,XDBL", false, "none", "all", 1, 3},
        // Each through its own partners: D and A take the adjusted values and flags, R the raw.
        {"CHLA,DOXY,NITRATE,BBP700", true, "flags", "all", 1, 3},
        {"NITRATE,CHLA", true, "good", "2-3", 2, 3},
        {"BBP700,DOXY", false, "good", "1-2", 1, 2},
        {"XDBL", false, "none", "all", 1, 3},
    };
    // Each case runs on both forms, since the two are read by different code.
    for (const std::string& path : b_files()) {
        for (const Checked& c : cases) {
            SCOPED_TRACE(path + " " + c.variables);
            expect_checked(path, c);
        }
    }
}

// An S-file's parameters each take their own mode (PARAMETER_DATA_MODE named by
// STATION_PARAMETERS; one a profile does not name counts as real time), without DATA_MODE.
TEST_F(NamedLevels, SyntheticFileVariablesTakeTheirOwnModes) {
    if (!have_netcdf4_python()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    // In profiles 1 to 3 DOXY has the modes D, R and A, and CHLA has A and D and is then not
    // named. In profile 3 with good flags, CHLA therefore takes its raw values under "8 21" and
    // loses only the blank level, while NITRATE, with mode D, takes the adjusted ones under "1413"
    // and keeps levels 1 and 3.
    const Checked cases[] = {
        {"CHLA,DOXY,NITRATE,BBP700", true, "flags", "all", 1, 3},
        {"NITRATE,CHLA,DOXY", true, "good", "2-3", 2, 3},
        {"DOXY,CHLA", false, "flags", "all", 1, 3},
    };
    for (const std::string& path : b_files(true)) {
        for (const Checked& c : cases) {
            SCOPED_TRACE(path + " " + c.variables);
            expect_checked(path, c);
        }
    }
}

// The data_mode column beside named variables: DATA_MODE's letter where the file has it,
// else one letter per variable named, in the order named.
TEST_F(NamedLevels, DataModeColumnFollowsTheVariablesNamed) {
    if (!have_netcdf4_python()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    struct Case {
        bool synthetic;
        std::string variables;
        // A parameter without a mode leaves a blank, so a letter's position still tells its
        // variable. For CHLA,DOXY profile 3 gives " A": CHLA is not named there and DOXY is
        // adjusted.
        std::vector<std::string> modes;  // of profiles 1 to 3
    } cases[] = {
        {false, "CHLA,DOXY", {"R", "D", "A"}},
        {true, "CHLA,DOXY", {"AD", "DR", " A"}},
        {true, "DOXY,NITRATE,BBP700", {"DR ", "RAD", "ADA"}},
    };
    for (const Case& c : cases) {
        for (const std::string& path : b_files(c.synthetic)) {
            // The same letters are expected with and without --adjusted, as the column reports the
            // file's modes and not which values were taken. The other run uses --header, which
            // changes only the first line.
            for (const char* adjusted : {"--header", "--adjusted"}) {
                const Outcome run =
                    csv({"levels", path, "all", "--columns=data_mode", "--variables=" + c.variables, adjusted});
                ASSERT_EQ(run.exit_code, 0) << run.err;
                std::vector<std::string> first_fields;
                // Steps over the header line in the run that asked for one; the other run starts
                // with data.
                size_t start = std::string(adjusted) == "--header" ? run.out.find("\r\n") + 2 : 0;
                for (int line = 0; start < run.out.size(); ++line) {
                    const size_t end = run.out.find("\r\n", start);
                    const std::string text = run.out.substr(start, end - start);
                    const size_t profile_end = text.find(',');
                    if (line % 4 == 0) first_fields.push_back(text.substr(profile_end + 1, text.find(',', profile_end + 1) - profile_end - 1));
                    start = end + 2;
                }
                EXPECT_EQ(first_fields, c.modes) << path << " " << c.variables << " " << adjusted;
            }
        }
    }
}

TEST_F(NamedLevels, RealBFileEqualsAnIndependentRead) {
    const std::string real = (fs::path(VELMO_SHARED_DATA) / "BD6901494_352.nc").string();
    if (!fs::exists(real)) GTEST_SKIP() << real << " is absent";
    if (!have_netcdf4_python()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    // The copy is netCDF-4, so the real contents also go through the reader process. The script
    // copies stored values without masking or scaling, which keeps them as they were.
    const std::string copy = (folder_ / "BD6901494_352_4.nc").string();
    const Outcome copied = python({"copy", real, copy});
    ASSERT_EQ(copied.exit_code, 0) << copied.err;
    // "all" is checked as profiles 1 to 4, so the cases depend on this file having four.
    const Checked cases[] = {
        {"PRES,CHLA,BBP700", false, "none", "all", 1, 4},
        {"CHLA,BBP700", true, "flags", "all", 1, 4},
        {"BBP700,CHLA", true, "good", "3-4", 3, 4},
    };
    for (const std::string& path : {real, copy}) {
        for (const Checked& c : cases) {
            SCOPED_TRACE(path + " " + c.variables);
            expect_checked(path, c);
        }
    }
    // A B-file's PRES has no partners: --adjusted stops at it rather than write raw values as adjusted.
    const Outcome pres = csv({"levels", real, "1", "--adjusted", "--variables=PRES,CHLA"});
    EXPECT_EQ(pres.exit_code, 3);
    EXPECT_NE(pres.err.find("(PRES_ADJUSTED missing)"), std::string::npos) << pres.err;
}

// A variable or partner the file lacks, or one of another type or shape, stops the file
// with exit 3 and names it, by either route; nothing is written.
TEST_F(NamedLevels, AMissingOrUnfitVariableOrPartnerIsNamed) {
    if (!have_netcdf4_python()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    struct Case {
        std::vector<std::string> options;
        // The brackets are part of the text searched for, so the cause has to match from end to
        // end and not merely contain the name.
        const char* cause;
    } cases[] = {
        {{"--variables=DOXY,TEMP"}, "(TEMP missing)"},
        {{"--variables=DOXY,XDBL", "--adjusted"}, "(XDBL_ADJUSTED missing)"},
        {{"--variables=DOXY,PRES", "--qc"}, "(PRES_QC missing)"},
        {{"--variables=DOXY_QC"}, "(DOXY_QC of type char)"},
        {{"--variables=LATITUDE"}, "(LATITUDE has the wrong shape)"},
    };
    for (const std::string& path : b_files()) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"levels", path, "all"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Outcome run = csv(args);
            SCOPED_TRACE(path + " " + c.options[0]);
            EXPECT_EQ(run.exit_code, 3);
            EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(NamedLevels, AnEmptyOrMalformedListIsAUsageError) {
    NcFixture f;
    // A valid core file, so that a failure with 64 can only come from the arguments.
    const std::string path = write_argo(f, "core.nc");
    // V0 to V16 are 17 names, one more than the 16 that are taken.
    std::string seventeen = "--variables=V0";
    for (int k = 1; k < 17; ++k) seventeen += ",V" + std::to_string(k);
    // In turn: an empty list, an empty name at the end and at the start, a name beginning with a
    // digit, one with a space, a name given twice, one of 41 characters, too many names, and the
    // option given to a command other than levels.
    const std::vector<std::vector<std::string>> cases = {
        {"levels", path, "all", "--variables="},
        {"levels", path, "all", "--variables=PRES,"},
        {"levels", path, "all", "--variables=,PRES"},
        {"levels", path, "all", "--variables=1PRES"},
        {"levels", path, "all", "--variables=PRES,TE MP"},
        {"levels", path, "all", "--variables=PRES,PRES"},
        {"levels", path, "all", "--variables=" + std::string(41, 'A')},
        {"levels", path, "all", seventeen},
        {"list", path, "--variables=PRES"},
    };
    for (const std::vector<std::string>& args : cases) {
        const Outcome run = csv(args);
        // 64 is the conventional exit code for wrong usage, EX_USAGE in sysexits.h. Here it
        // separates a refused command line from a refused file, which gives 3.
        EXPECT_EQ(run.exit_code, 64) << args.back() << ": " << run.err;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << args.back();
        EXPECT_EQ(run.out, "");
    }
    // At the limit and of the longest length, the names are taken.
    std::string sixteen = "--variables=PRES";
    // Adds PRESX, PRESXX and so on up to 15 X's. The names differ in length, so none repeats, and
    // the longest has 19 characters, well under the limit of 40.
    for (int k = 1; k < 16; ++k) sixteen += ",PRES" + std::string(static_cast<size_t>(k), 'X');
    // Exit 3 and not 64 shows that the list was accepted and the search in the file began.
    EXPECT_EQ(csv({"levels", path, "all", sixteen}).exit_code, 3);  // PRESX missing
    EXPECT_EQ(csv({"levels", path, "all", "--variables=" + std::string(40, 'A')}).exit_code, 3);
}

// PRES, TEMP and PSAL named give the bytes written without the option, with each option.
TEST_F(NamedLevels, TheLevelRowsByNameWriteWhatTheDefaultWrites) {
    const float M = 99999.0f;
    NcFixture f;
    ArgoContents contents{.n_prof = 3, .n_levels = 2};
    contents.pres = {5, 10, 5, 10, 5, 10};
    // 20.0625 is exact as a float and lies midway between two values of three decimals, so a
    // difference in rounding between the two ways of writing would show. The last level is a fill.
    contents.temp = {20.0625f, 21, 22, 23, 24, M};
    contents.psal = {34.0f, 35.0f, 34.1f, 35.1f, 34.2f, 35.2f};
    add_argo(f, contents);
    add_quality_flags(f);
    for (const char* name : {"PRES", "TEMP", "PSAL"}) {
        const std::string adjusted = std::string(name) + "_ADJUSTED";
        // Profile 1 has no adjusted value, profile 2 has 5.5 and a fill, and profile 3 has 6.25
        // and 11. With the flags "  1413" below, profile 1 is unflagged and the second level of
        // the others carries 4 and 3, which --qc=good leaves out.
        f.var(adjusted, NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{M, M, 5.5f, M, 6.25f, 11});
        f.att(adjusted, "_FillValue", NC_FLOAT, std::vector<float>{M});
        f.var(adjusted + "_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("  1413"));
    }
    // The first entry is empty, so the plain command without any option is compared as well.
    const std::vector<std::vector<std::string>> options = {
        {}, {"--adjusted"}, {"--qc"}, {"--adjusted", "--qc=good", "--header"}, {"--fill=empty", "--header"},
        {"--columns=platform,data_mode", "--adjusted", "--qc=1,3"}};
    // The same contents are written in both formats, under two names so that neither replaces the
    // other.
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        const std::string path = f.write(format == NcFormat::Classic ? "core.nc" : "core4.nc", format);
        for (const char* selection : {"all", "2", "2-3"}) {
            for (const std::vector<std::string>& extra : options) {
                std::vector<std::string> args = {"levels", path, selection};
                args.insert(args.end(), extra.begin(), extra.end());
                // Has to run before --variables is added, because both runs use the same argument
                // list.
                const Outcome plain = csv(args);
                args.push_back("--variables=PRES,TEMP,PSAL");
                const Outcome named = csv(args);
                SCOPED_TRACE(path + " " + std::string(selection) + " " + (extra.empty() ? "" : extra[0]));
                ASSERT_EQ(plain.exit_code, 0) << plain.err;
                EXPECT_EQ(named.exit_code, 0) << named.err;
                // Compares the whole output byte by byte, including header, fills and line ends.
                EXPECT_EQ(named.out, plain.out);
                // Two empty outputs would also be equal, so this makes sure that there was
                // something to compare.
                EXPECT_FALSE(plain.out.empty());
            }
        }
    }
}

}  // namespace
