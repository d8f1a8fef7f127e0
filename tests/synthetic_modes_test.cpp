// Per-parameter data modes of synthetic (S-) files: --adjusted takes each parameter's own
// mode in each profile, and data_mode gives one letter per parameter, on both routes (a
// whole classic file in this process, a netCDF-4 file in the reader).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "argo/level_reader.h"
#include "core/dataset.h"
#include "core/qc_flags.h"
#include "core/quality_data.h"
#include "core/quality_view.h"
#include "tests/child_processes.h"
#include "tests/nc_fixture.h"

namespace fs = std::filesystem;


namespace {

constexpr size_t N_PROF = 3, N_LEVELS = 2, N_PARAM = 4;
// Each profile names its parameters in its own order; the last names no PSAL, and the
// first names PSAL twice (the first of a name counts).
const std::vector<std::vector<std::string>> NAMES = {
    {"PRES", "TEMP", "PSAL", "PSAL"},
    {"TEMP", "DOXY", "PRES", "PSAL"},
    {"DOXY", "PRES", "TEMP", ""},
};
const std::vector<std::string> MODES = {"RADR", "DRDA", "ADA "};
const char* const SHOWN[] = {"PRES", "TEMP", "PSAL"};

float raw_value(size_t v, size_t p, size_t l) { return 10.0f * (v + 1) + 3.0f * p + 0.5f * l; }
float adjusted_value(size_t v, size_t p, size_t l) { return raw_value(v, p, l) + 0.25f * (v + 1); }

// An S-file: STATION_PARAMETERS and PARAMETER_DATA_MODE, with DATA_MODE `data_mode`
// beside them when not empty; without PARAMETER_DATA_MODE when `no_parameter_modes`.
std::string write_synthetic(NcFixture& f, const std::string& name, NcFormat format, const std::string& data_mode,
                            bool no_parameter_modes = false) {
    std::vector<float> raw[3], adjusted[3];
    for (size_t v = 0; v < 3; ++v)
        for (size_t p = 0; p < N_PROF; ++p)
            for (size_t l = 0; l < N_LEVELS; ++l) {
                raw[v].push_back(raw_value(v, p, l));
                adjusted[v].push_back(adjusted_value(v, p, l));
            }
    add_argo(f, ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = raw[0], .temp = raw[1], .psal = raw[2]});
    f.dim("N_PARAM", N_PARAM).dim("STRING16", 16);
    for (size_t v = 0; v < 3; ++v) {
        const std::string adjusted_name = std::string(SHOWN[v]) + "_ADJUSTED";
        f.var(adjusted_name, NC_FLOAT, {"N_PROF", "N_LEVELS"}, adjusted[v]);
        f.att(adjusted_name, "_FillValue", NC_FLOAT, std::vector<float>{99999.0f});
        // Every raw value good; each profile's second adjusted value bad.
        f.var(std::string(SHOWN[v]) + "_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(N_PROF * N_LEVELS, '1'));
        f.var(adjusted_name + "_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("141414"));
    }
    std::vector<std::string> names;
    std::string modes;
    for (size_t p = 0; p < N_PROF; ++p) {
        names.insert(names.end(), NAMES[p].begin(), NAMES[p].end());
        modes += MODES[p];
    }
    f.var("STATION_PARAMETERS", NC_CHAR, {"N_PROF", "N_PARAM", "STRING16"}, nc_text_fields(names, 16));
    if (!no_parameter_modes) f.var("PARAMETER_DATA_MODE", NC_CHAR, {"N_PROF", "N_PARAM"}, modes);
    if (!data_mode.empty()) f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, data_mode);
    return f.write(name, format);
}

// The fixture's own mode of `variable` in profile p: that of the first column naming it,
// ' ' where none does, which the Argo rule takes as R.
char expected_mode(size_t p, const std::string& variable) {
    for (size_t i = 0; i < N_PARAM; ++i)
        if (NAMES[p][i] == variable) return MODES[p][i];
    return ' ';
}

// With `good_only`, a value whose flag is bad is missing: the adjusted flags follow the
// adjusted values.
float expected_value(size_t v, size_t p, size_t l, bool good_only = false) {
    const char mode = expected_mode(p, SHOWN[v]);
    const bool adjusted = mode == 'A' || mode == 'D';
    if (good_only && adjusted && l == 1) return MISSING_VALUE;
    return adjusted ? adjusted_value(v, p, l) : raw_value(v, p, l);
}

// What the viewer's --adjusted shows: the load, the quality read at loading, the level
// read and the merge, as the window makes them.
TEST(SyntheticModes, TheViewersAdjustedTakesEachParametersOwnMode) {
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        // With DATA_MODE beside them the per-parameter modes still win.
        for (const auto& [data_mode, good_only] : {std::pair<std::string, bool>{"", false}, {"DDD", false},
                                                   {"RRR", false}, {"", true}, {"RRR", true}}) {
            NcFixture f;
            const std::string path = write_synthetic(f, "s.nc", format, data_mode);
            ProfileDataset d;
            std::string summary;
            ASSERT_EQ(load_dataset(d, path, summary), LoadResult::Loaded) << path;
            ViewOptions options;
            options.adjusted = true;
            options.qc_kept = good_only ? ARGO_GOOD_FLAGS : QcFlagSet{0};
            std::shared_ptr<QualityData> kept;
            ASSERT_EQ(read_quality_at_load(d, options, kept).status, 0) << data_mode;
            ASSERT_EQ(read_dataset_levels(d), 0);
            ASSERT_EQ(merge_quality_for_view(d, options, kept).status, 0);
            for (size_t v = 0; v < 3; ++v)
                for (size_t p = 0; p < N_PROF; ++p)
                    for (size_t l = 0; l < N_LEVELS; ++l)
                        EXPECT_EQ(d.levels[v][p * N_LEVELS + l], expected_value(v, p, l, good_only))
                            << SHOWN[v] << " profile " << p + 1 << " level " << l + 1 << " DATA_MODE '" << data_mode
                            << "'" << (good_only ? " --qc=good" : "") << (format == NcFormat::Classic ? " classic" : " netCDF-4");
            release_dataset(d);
        }
    }
}

// The row modes as the reader resolves them, through both routes alike, and the data_mode
// field made of them.
TEST(SyntheticModes, RowModesAndTheDataModeField) {
    struct Row {
        std::string data_mode;
        bool no_parameter_modes;
        std::vector<std::string> fields;  // of each profile; empty when the read fails
        std::string cause;
    } rows[] = {
        {"", false, {"RAD", "DDA", "DA "}, ""},
        {"DRA", false, {"D", "R", "A"}, ""},
        // A blank DATA_MODE gives the per-parameter letters.
        {"D A", false, {"D", "DDA", "A"}, ""},
        {"RAD", true, {"R", "A", "D"}, ""},
        {"", true, {}, "DATA_MODE missing"},
    };
    for (const Row& row : rows) {
        for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
            NcFixture f;
            const std::string path = write_synthetic(f, "s.nc", format, row.data_mode, row.no_parameter_modes);
            QualityData q;
            ReadFailure failure;
            const int status = q.read({}, path, N_PROF, N_LEVELS, 1u << QSLOT_DATA_MODE | 1u << QSLOT_ROW_MODES,
                                      &failure);
            std::vector<std::string> fields;
            for (size_t p = 0; status == 0 && p < N_PROF; ++p) fields.push_back(profile_data_mode(q.arrays().level, p));
            EXPECT_EQ(std::tuple(status, fields, failure.cause == FailureCause::None ? std::string() : describe_failure(failure)),
                      std::tuple(row.fields.empty() ? 1 : 0, row.fields, row.cause))
                << "DATA_MODE '" << row.data_mode << "'" << (format == NcFormat::Classic ? " classic" : " netCDF-4");
            if (status != 0 || row.no_parameter_modes) continue;
            for (size_t p = 0; p < N_PROF; ++p)
                for (size_t v = 0; v < 3; ++v)
                    EXPECT_EQ(q.arrays().level.row_modes[p * LEVEL_VARIABLE_COUNT + v], expected_mode(p, SHOWN[v]))
                        << "profile " << p + 1 << " " << SHOWN[v];
        }
    }
}

Finished run(const std::vector<std::string>& args, const std::string& err_file) {
    return run_child(Command{args}, err_file + ".out", err_file, 120);
}

// S-files from netCDF4-python, checked by its own reads of them (tests/synthetic_files.py).
TEST(SyntheticModes, VelmoCsvOnFilesOfAnIndependentWriter) {
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import netCDF4' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import netCDF4 (python3-netcdf4, scripts/setup.sh --test)";
    NcFixture f;  // for its folder
    const fs::path folder = f.folder();
    const std::string err = (folder / "stderr").string();
    for (const char* kind : {"synthetic", "both", "neither"}) {
        for (const char* form : {"classic", "netcdf4"}) {
            const std::string what = std::string(kind) + " " + form;
            const std::string path = (folder / (std::string(kind) + "-" + form + ".nc")).string();
            ASSERT_EQ(run({python, SYNTHETIC_FILES, "write", kind, form, path}, err).exit_code, 0) << what;
            const std::string levels = path + ".levels.csv", list = path + ".list.csv";
            const Finished adjusted = run({VELMO_CSV, "levels", path, "all", "--adjusted", levels}, err);
            const Finished modes = run({VELMO_CSV, "list", path, "--columns=data_mode", list}, err);
            if (std::string(kind) == "neither") {
                for (const Finished& o : {adjusted, modes}) {
                    EXPECT_EQ(o.exit_code, 3) << what;
                    EXPECT_NE(o.err.find("(DATA_MODE missing)"), std::string::npos) << what << o.err;
                }
                EXPECT_FALSE(fs::exists(levels) || fs::exists(list)) << what;
                continue;
            }
            ASSERT_EQ(adjusted.exit_code, 0) << what << adjusted.err;
            ASSERT_EQ(modes.exit_code, 0) << what << modes.err;
            EXPECT_EQ(run({python, SYNTHETIC_FILES, "check-levels", path, levels}, err).exit_code, 0) << what;
            EXPECT_EQ(run({python, SYNTHETIC_FILES, "check-modes", path, list}, err).exit_code, 0) << what;
        }
    }
    // A real B-file with DATA_MODE beside its per-parameter modes (names of STRING64).
    const fs::path real = fs::path(VELMO_SHARED_DATA) / "BD6901494_352.nc";
    if (fs::exists(real)) {
        const std::string list = (folder / "real.list.csv").string();
        ASSERT_EQ(run({VELMO_CSV, "list", real.string(), "--columns=data_mode", list}, err).exit_code, 0);
        EXPECT_EQ(run({python, SYNTHETIC_FILES, "check-modes", real.string(), list}, err).exit_code, 0);
    }
    // The check refuses the raw values, so that it can fail.
    const std::string path = (folder / "synthetic-classic.nc").string(), raw = path + ".raw.csv";
    ASSERT_EQ(run({VELMO_CSV, "levels", path, "all", raw}, err).exit_code, 0);
    EXPECT_NE(run({python, SYNTHETIC_FILES, "check-levels", path, raw}, err).exit_code, 0);
}

}  // namespace
