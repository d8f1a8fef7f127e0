// levels --variables' derived rows THETA and SIGMA0, run as built on a small file in both
// routes (classic in process, netCDF-4 through the reader): against gsw on the file's own
// values (tests/teos10_oracle.py), after --adjusted and --qc, and hidden wherever one of
// their inputs is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/child_processes.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"

namespace fs = std::filesystem;

namespace {

constexpr float F = 99999.0f;
constexpr size_t N_PROF = 3, N_LEVELS = 4;
enum Input { Psal, Temp, Pres };  // the order of the oracle's columns
const char* const INPUT_NAMES[] = {"PSAL", "TEMP", "PRES"};

// Profile-major values, raw and adjusted, and their flags. An Arctic surface level below
// 0 degC and fresh; a level without PSAL, one with a fill PRES, a bad PSAL flag, a
// doubtful TEMP flag; levels the third profile lacks; and adjusted values that differ.
const std::vector<float> RAW[] = {
    {31.8f, 34.2f, 34.9f, 34.95f, 35.6f, F, 35.0f, 34.9f, 36.1f, 36.2f, F, F},
    {-1.56f, 2.5f, 4.1f, 2.2f, 25.3f, 20.1f, 10.0f, 4.0f, 28.0f, 27.5f, F, F},
    {4.0f, 50.0f, 1000.0f, 2000.0f, 5.0f, 100.0f, F, 1500.0f, 2.0f, 30.0f, F, F},
};
const std::vector<float> ADJUSTED[] = {
    {31.81f, 34.21f, 34.91f, 34.96f, 35.62f, 35.5f, 35.02f, 34.92f, 36.12f, 36.22f, F, F},
    {-1.57f, 2.49f, 4.09f, 2.19f, 25.29f, 20.09f, 9.99f, 3.99f, 27.99f, 27.49f, F, F},
    {4.5f, 50.5f, 1000.5f, 2000.5f, 5.5f, 100.5f, F, 1500.5f, 2.5f, 30.5f, F, F},
};
const char* const FLAGS[] = {"1111" "1914" "1199", "1111" "1111" "1399", "1111" "1191" "1199"};
const char* const ADJUSTED_FLAGS[] = {"1111" "1111" "4199", "1111" "1111" "1199", "1111" "1191" "1199"};

// The mode of each input in each profile: DATA_MODE's in a plain file; an S-file gives
// each parameter its own (PARAMETER_DATA_MODE) and has no DATA_MODE.
struct Modes {
    bool per_parameter;
    const char* of[3];  // per input, one letter per profile
};
const Modes PLAIN_MODES{false, {"RDA", "RDA", "RDA"}};
const Modes S_FILE_MODES{true, {"ADD", "DDD", "DRA"}};

std::string write_file(NcFixture& f, const std::string& name, NcFormat format, const Modes& modes) {
    add_argo(f, {.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = RAW[Pres], .temp = RAW[Temp], .psal = RAW[Psal]});
    for (int input : {Psal, Temp, Pres}) {
        const std::string name_of = INPUT_NAMES[input];
        f.var(name_of + "_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, ADJUSTED[input]);
        f.att(name_of + "_ADJUSTED", "_FillValue", NC_FLOAT, std::vector<float>{F});
        f.var(name_of + "_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(FLAGS[input]));
        f.var(name_of + "_ADJUSTED_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(ADJUSTED_FLAGS[input]));
    }
    // Variables of the derived rows' names, which must never be read.
    for (const char* decoy : {"THETA", "SIGMA0"}) {
        f.var(decoy, NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>(N_PROF * N_LEVELS, 12345.0f));
        f.var(std::string(decoy) + "_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(N_PROF * N_LEVELS, '4'));
    }
    if (modes.per_parameter) {
        f.dim("N_PARAM", 3).dim("STRING16", 16);
        std::string names, letters;
        for (size_t p = 0; p < N_PROF; ++p)
            for (int input : {Psal, Temp, Pres}) {
                names += nc_text_fields({INPUT_NAMES[input]}, 16);
                letters += modes.of[input][p];
            }
        f.var("STATION_PARAMETERS", NC_CHAR, {"N_PROF", "N_PARAM", "STRING16"}, names);
        f.var("PARAMETER_DATA_MODE", NC_CHAR, {"N_PROF", "N_PARAM"}, letters);
    } else {
        f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, std::string(modes.of[Psal]));
    }
    return f.write(name, format);
}

// The fields of a CSV line, which -o ends with CR LF.
std::vector<std::string> fields_of(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

class DerivedLevels : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "derived_levels_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    Finished run(const std::vector<std::string>& args) {
        return run_child(Command{args}, (folder_ / "stdout").string(), (folder_ / "stderr").string(), 120);
    }

    // gsw's theta and sigma0 at each (PSAL, TEMP, PRES), the file's floats as doubles.
    std::vector<std::pair<double, double>> gsw_of(const std::vector<std::array<double, 3>>& inputs) {
        const std::string in = (folder_ / "inputs.csv").string(), out = (folder_ / "gsw.csv").string();
        {
            std::ofstream file(in);
            char line[120];
            for (const auto& row : inputs) {
                std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", row[0], row[1], row[2]);
                file << line;
            }
        }
        const Finished oracle = run({"/usr/bin/python3", TEOS10_ORACLE, "points", in, out});
        EXPECT_EQ(oracle.exit_code, 0) << "the oracle needs python3-gsw (scripts/setup.sh --test): " << oracle.err;
        std::vector<std::pair<double, double>> values;
        const std::vector<std::string> lines = lines_of(read_bytes(out));
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> f = fields_of(lines[i]);
            values.emplace_back(std::stod(f.at(0)), std::stod(f.at(1)));
        }
        EXPECT_EQ(values.size(), inputs.size());
        return values;
    }

    fs::path folder_;
};

using Cell = std::pair<size_t, size_t>;  // profile, level, 1-based

struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string variables;
    std::set<Cell> hidden;
    std::string header;
};

TEST_F(DerivedLevels, ThetaAndSigma0EqualGswOnTheInputsWrittenAndHideWhereAnInputIs) {
    const std::set<Cell> lacking = {{3, 3}, {3, 4}};
    auto with = [&](std::set<Cell> cells) {
        cells.insert(lacking.begin(), lacking.end());
        return cells;
    };
    const std::string named = "PRES,TEMP,PSAL,THETA,SIGMA0";
    const Case cases[] = {
        {"raw: no PSAL at 2/2, a fill PRES at 2/3", {}, named, with({{2, 2}, {2, 3}}),
         "profile,pres,temp,psal,theta,sigma0"},
        {"--qc=good: and a bad PSAL flag, a doubtful TEMP flag", {"--qc=good"}, named,
         with({{2, 2}, {2, 3}, {2, 4}, {3, 2}}), "profile,pres,temp,psal,theta,sigma0,pres_qc,temp_qc,psal_qc"},
        {"--qc: flags of the inputs only", {"--qc"}, "THETA,PSAL,SIGMA0", with({{2, 2}, {2, 3}}),
         "profile,theta,psal,sigma0,psal_qc"},
        {"--adjusted: PSAL_ADJUSTED at 2/2, PRES_ADJUSTED a fill at 2/3", {"--adjusted"}, named, with({{2, 3}}),
         "profile,pres,temp,psal,theta,sigma0"},
        {"--adjusted --qc=good: the adjusted flags", {"--adjusted", "--qc=good", "--fill=empty"}, named,
         with({{2, 3}, {3, 1}}), "profile,pres,temp,psal,theta,sigma0,pres_qc,temp_qc,psal_qc"},
        {"inputs read but not named", {"--qc=good"}, "SIGMA0,THETA", with({{2, 2}, {2, 3}, {2, 4}, {3, 2}}),
         "profile,sigma0,theta"},
    };
    NcFixture f;
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        const std::string path = write_file(f, format == NcFormat::Classic ? "plain.nc" : "plain4.nc", format,
                                            PLAIN_MODES);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format == NcFormat::Classic ? "classic: " : "netCDF-4: ") + c.what);
            const bool adjusted = std::find(c.options.begin(), c.options.end(), "--adjusted") != c.options.end();
            const bool fill_empty = std::find(c.options.begin(), c.options.end(), "--fill=empty") != c.options.end();
            const std::string out = (folder_ / "out.csv").string();
            std::vector<std::string> args = {VELMO_CSV, "levels", path, "all", "--header", "--variables=" + c.variables,
                                             "-o", out};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Finished written = run(args);
            ASSERT_EQ(written.exit_code, 0) << written.err;
            const std::vector<std::string> lines = lines_of(read_bytes(out));
            ASSERT_EQ(lines.size(), 1 + N_PROF * N_LEVELS);
            EXPECT_EQ(lines[0], c.header + "\r");
            std::map<std::string, size_t> column;
            const std::vector<std::string> names = fields_of(lines[0]);
            for (size_t k = 0; k < names.size(); ++k) column[names[k]] = k;

            std::vector<std::array<double, 3>> inputs;
            for (size_t p = 0; p < N_PROF; ++p)
                for (size_t i = 0; i < N_LEVELS; ++i) {
                    std::array<double, 3> in{};
                    for (int input : {Psal, Temp, Pres}) {
                        const bool take_adjusted = adjusted && PLAIN_MODES.of[input][p] != 'R';
                        in[input] = (take_adjusted ? ADJUSTED : RAW)[input][p * N_LEVELS + i];
                    }
                    inputs.push_back(in);
                }
            const auto expected = gsw_of(inputs);
            ASSERT_EQ(expected.size(), inputs.size());
            const std::regex four_decimals("-?[0-9]+\\.[0-9]{4}");
            for (size_t row = 0; row < inputs.size(); ++row) {
                const Cell cell{row / N_LEVELS + 1, row % N_LEVELS + 1};
                const std::vector<std::string> fields = fields_of(lines[row + 1]);
                ASSERT_EQ(fields.size(), names.size()) << lines[row + 1];
                for (const char* name : {"theta", "sigma0"}) {
                    const std::string& field = fields[column.at(name)];
                    const double want = std::string(name) == "theta" ? expected[row].first : expected[row].second;
                    if (c.hidden.count(cell) != 0) {
                        EXPECT_EQ(field, fill_empty ? "" : "99999.0000") << name << " at " << cell.first << "/" << cell.second;
                    } else {
                        EXPECT_TRUE(std::regex_match(field, four_decimals)) << field;
                        EXPECT_NEAR(std::stod(field), want, 0.5e-4 + 1e-9)
                            << name << " at " << cell.first << "/" << cell.second;
                    }
                }
            }
        }
    }
}

// In an S-file each input has its own mode: --adjusted takes each one's adjusted values by
// its own, and data_mode gives a derived row the least processed of its inputs' letters.
TEST_F(DerivedLevels, SFileInputsTakeTheirOwnModes) {
    NcFixture f;
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        SCOPED_TRACE(format == NcFormat::Classic ? "classic" : "netCDF-4");
        const std::string path = write_file(f, format == NcFormat::Classic ? "s.nc" : "s4.nc", format, S_FILE_MODES);
        const std::string out = (folder_ / "out.csv").string();
        const Finished written = run({VELMO_CSV, "levels", path, "1-2", "--variables=PRES,THETA,PSAL", "--adjusted",
                                      "--columns=data_mode", "-o", out});
        ASSERT_EQ(written.exit_code, 0) << written.err;
        const std::vector<std::string> lines = lines_of(read_bytes(out));
        ASSERT_EQ(lines.size(), 2 * N_LEVELS);
        // Profile 1: PSAL A, TEMP D, PRES D; profile 2: PSAL D, TEMP D, PRES R, so that its
        // level 2 takes PSAL_ADJUSTED (where PSAL is a fill) beside the raw PRES.
        std::vector<std::array<double, 3>> inputs;
        for (size_t p = 0; p < 2; ++p)
            for (size_t i = 0; i < N_LEVELS; ++i) {
                std::array<double, 3> in{};
                for (int input : {Psal, Temp, Pres})
                    in[input] = (S_FILE_MODES.of[input][p] != 'R' ? ADJUSTED : RAW)[input][p * N_LEVELS + i];
                inputs.push_back(in);
            }
        const auto expected = gsw_of(inputs);
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t row = 0; row < lines.size(); ++row) {
            const std::vector<std::string> fields = fields_of(lines[row]);
            ASSERT_EQ(fields.size(), 5u) << lines[row];  // profile,data_mode,pres,theta,psal
            EXPECT_EQ(fields[1], row < N_LEVELS ? "DAA" : "RRD") << lines[row];
            if (row == N_LEVELS + 2) {  // profile 2's fill PRES, R, so not PRES_ADJUSTED's value
                EXPECT_EQ(fields[3], "99999.0000") << lines[row];
                continue;
            }
            EXPECT_NEAR(std::stod(fields[3]), expected[row].first, 0.5e-4 + 1e-9) << lines[row];
        }
    }
}

// The inputs a derived row needs are read as if named: one the file lacks stops the file
// and is named, and they count towards the variables read at most.
TEST_F(DerivedLevels, AMissingInputStopsTheFileAndInputsCountTowardsTheMost) {
    NcFixture f;
    add_argo(f, {.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = RAW[Pres], .temp = RAW[Temp], .psal = RAW[Psal]});
    f.drop_var("PSAL");
    const std::string path = f.write("no_psal.nc");
    const Finished lacking = run({VELMO_CSV, "levels", path, "1", "--variables=PRES,SIGMA0"});
    EXPECT_NE(lacking.exit_code, 0);
    EXPECT_EQ(lacking.out, "");
    EXPECT_NE(lacking.err.find("PSAL"), std::string::npos) << lacking.err;

    std::string fifteen;
    for (char c = 'A'; c < 'A' + 15; ++c) fifteen += std::string(1, c) + "X,";
    const Finished too_many = run({VELMO_CSV, "levels", path, "1", "--variables=" + fifteen + "THETA"});
    EXPECT_EQ(too_many.exit_code, 64) << too_many.err;  // a usage error
    EXPECT_NE(too_many.err.find("THETA and SIGMA0"), std::string::npos) << too_many.err;
    const Finished sixteen = run({VELMO_CSV, "levels", path, "1", "--variables=" + fifteen + "PSAL"});
    EXPECT_EQ(sixteen.err.find("at most"), std::string::npos) << sixteen.err;
}

}  // namespace
