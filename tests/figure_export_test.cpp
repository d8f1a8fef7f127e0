/*
 * Tests how options choose the data, pressure axis and output format of a figure, and what the
 * built program leaves behind when it draws one. The first tests call the figure layer directly on
 * small netCDF files written by a fixture, loading a source and inspecting its data or the options
 * the load fills in. The tests under VELMO_PROGRAM run the program headless and judge it by exit
 * status, standard error and the files on disk. Several of these compare files byte for byte,
 * between the program and run_figure or between one run and another, so drawing has to be
 * deterministic.
 */
#include "figure/figure_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "core/messages.h"
#include "tests/child_processes.h"
#include "tests/headless_velmo.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"
#include "tests/window_fixture.h"
#include "text/encoding.h"
#include "text/texts.h"

// LeakSanitizer's runtime finds this hook by its unmangled name, so it needs C linkage and has to
// stay outside the anonymous namespace. Each newline-separated "leak:" entry is matched as a
// substring against the frames of a leak's allocation stack, which silences blocks allocated
// through the font and drawing libraries. Leaks whose stacks match none of the entries still fail
// the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
// Suppressed leaks would otherwise be listed in a summary when the test program exits.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

#ifdef VELMO_PROGRAM
// Binary mode and the stream-buffer iterator keep every byte, whitespace included, as the picture
// comparisons need. A file that can't be opened gives an empty string rather than an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bare file names without the folder, sorted by the set, so listings of different folders compare
// directly. The directory iterator throws if the folder doesn't exist, so callers first make sure
// that the run which creates it succeeded.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}
#endif

// Three profiles of two levels with DATA_MODE "RAD", the flags of add_quality_flags and
// adjusted values a tenth of a degree and of salinity above the raw ones.
std::string write_flagged(NcFixture& f, NcFormat format = NcFormat::Classic) {
    ArgoContents contents = argo_sizes(3, 2);
    // Values run profile by profile: level l of profile p, both from 0, is at p * 2 + l, so 18 and
    // 17 below are the second profile's temperatures.
    contents.pres = {5, 15, 5, 15, 5, 15};
    contents.temp = {20, 19, 18, 17, 16, 15};
    contents.psal = {35, 35.1f, 35.2f, 35.3f, 35.4f, 35.5f};
    add_argo(f, contents);
    add_quality_flags(f);
    std::vector<float> temp_adjusted, psal_adjusted;
    // Single-precision sums, such as 18 + 0.1f, miss the decimal value slightly, so the test
    // compares with a tolerance.
    for (size_t i = 0; i < 6; ++i) temp_adjusted.push_back(contents.temp[i] + 0.1f), psal_adjusted.push_back(contents.psal[i] + 0.1f);
    // Adjusted pressure equals the raw one, so only temperature and salinity reveal which set was
    // taken.
    f.var("PRES_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, contents.pres);
    f.var("TEMP_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, temp_adjusted);
    f.var("PSAL_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, psal_adjusted);
    // One flag per value, 3 x 2 = 6 characters. All are 1, so keeping the good flags drops no
    // adjusted value.
    for (const char* name : {"PRES_ADJUSTED_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111111"));
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{7, 8, 9});
    f.var("DIRECTION", NC_CHAR, {"N_PROF"}, std::string("ADA"));
    // The name depends on the format, so a test that writes both into one fixture gets two
    // separate files.
    return f.write(format == NcFormat::Classic ? "flagged.nc" : "flagged4.nc", format);
}

// --adjusted and --qc choose the values drawn as velmo-csv's do; the title takes the
// cycle, direction and mode the file gives.
TEST(FigureExport, TheOptionsChooseTheValuesDrawn) {
    NcFixture f;
    for (const NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        const std::string path = write_flagged(f, format);
        SCOPED_TRACE(path);
        // Modes are R, A and D, so --adjusted leaves the first profile raw at 20 and 19 and raises
        // the other four values by 0.1. Keeping good flags drops only the value 19. It stays
        // dropped with both options, because a profile that keeps its raw values is also judged by
        // its raw flags.
        const struct {
            ViewOptions view;
            std::vector<double> temp;
        } cases[] = {
            {{}, {20, 19, 18, 17, 16, 15}},
            {{.adjusted = true}, {20, 19, 18.1, 17.1, 16.1, 15.1}},
            {{.qc_kept = ARGO_GOOD_FLAGS}, {20, MISSING_VALUE, 18, 17, 16, 15}},
            {{.adjusted = true, .qc_kept = ARGO_GOOD_FLAGS}, {20, MISSING_VALUE, 18.1, 17.1, 16.1, 15.1}},
        };
        for (const auto& c : cases) {
            FigureRequest request;
            request.out = f.path("x.png");
            FigureOptions options;
            FigureResult result;
            const FigureSourcePointer source = load_figure_source(path, request, c.view, options, result);
            // A failed load gives a null source, which is dereferenced next, so the test has to
            // stop here.
            ASSERT_TRUE(source) << result.message;
            const FigureData& data = figure_data(*source);
            ASSERT_EQ(data.variables.size(), 2u);
            EXPECT_EQ(data.variables[0].name, "TEMP");
            // A level dropped by its flag holds MISSING_VALUE rather than NaN; a NaN would fail
            // this comparison, as it is near nothing.
            for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(data.variables[0].values[i], c.temp[i], 1e-5) << i;
            // Cycle and direction are pointers, so they are checked for null before being indexed.
            ASSERT_NE(data.cycle, nullptr);
            EXPECT_EQ(data.cycle[2], 9);
            ASSERT_NE(data.direction, nullptr);
            EXPECT_EQ(data.direction[1], 'D');
            EXPECT_EQ(data.data_mode, (std::vector<std::string>{"R", "A", "D"}));
        }
    }
}

// --pressure-max auto: the viewer's rule, the smallest multiple of 1000 dbar holding the
// deepest pressure flagged good: by PRES_QC, by PRES_ADJUSTED_QC where --adjusted takes a
// profile's adjusted values, by --qc's flags when given; every one without PRES_QC.
TEST(FigureExport, TheAutomaticPressureAxisFollowsTheViewersRule) {
    NcFixture f;
    ArgoContents contents = argo_sizes(3, 2);
    // The deepest pressures of the three profiles are 1500, 15 and 2500. Whether the 2500 counts
    // decides between an axis to 2000 and one to 3000.
    contents.pres = {5, 1500, 5, 15, 5, 2500};
    add_argo(f, contents);
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, std::string("RAD"));
    // Only the last level, 2500 dbar in the mode D profile, is flagged 4. Its adjusted flag below
    // is 1.
    f.var("PRES_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111114"));
    f.var("PRES_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, contents.pres);
    f.var("PRES_ADJUSTED_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111111"));
    f.var("TEMP_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>(6, 10.0f));
    f.var("PSAL_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>(6, 35.0f));
    // Temperature and salinity flags are all good, so the pressure flags alone make the cases
    // differ.
    for (const char* name : {"TEMP_QC", "PSAL_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111111"));
    const std::string flagged = f.write("flagged.nc");
    // The first file is already written and keeps its PRES_QC; only the file written next lacks
    // it.
    f.drop_var("PRES_QC");
    const std::string unflagged = f.write("unflagged.nc");
    // By default the 2500 flagged 4 is passed over and 1500 rounds up to 2000. With --adjusted the
    // D profile is judged by its adjusted flag 1, so 2500 counts and gives 3000. Bits 1 and 4 of
    // qc_kept let flag 4 through, and without PRES_QC nothing is excluded, so both give 3000 too.
    const struct {
        const std::string& path;
        ViewOptions view;
        int32_t bottom;
    } cases[] = {
        {flagged, {.pressure_auto = true}, 2000},
        {flagged, {.adjusted = true, .pressure_auto = true}, 3000},
        {flagged, {.qc_kept = 1u << 1 | 1u << 4, .pressure_auto = true}, 3000},
        {unflagged, {.pressure_auto = true}, 3000},
    };
    for (const auto& c : cases) {
        FigureRequest request;
        request.out = f.path("x.png");
        FigureOptions options;
        FigureResult result;
        ASSERT_TRUE(load_figure_source(c.path, request, c.view, options, result)) << result.message;
        // The load itself resolves the automatic axis and stores the result in options, which is
        // why options is passed in and read afterwards.
        EXPECT_EQ(options.pressure_max, c.bottom) << c.path << " " << c.view.adjusted << " " << c.view.qc_kept;
    }
}

TEST(FigureExport, TheFormatComesFromTheOptionOrTheName) {
    // A given format wins over the name, as with a.png and Pdf, and the extension is matched
    // whatever its case. FromName as the result means that the name didn't settle the format,
    // either by an unknown extension or by having none.
    const struct {
        const char* out;
        FigureFormat given, found;
    } cases[] = {
        {"a.png", FigureFormat::FromName, FigureFormat::Png}, {"a.SVG", FigureFormat::FromName, FigureFormat::Svg},
        {"d/a.pdf", FigureFormat::FromName, FigureFormat::Pdf}, {"a.png", FigureFormat::Pdf, FigureFormat::Pdf},
        {"a.fig", FigureFormat::FromName, FigureFormat::FromName}, {"pdfs/", FigureFormat::FromName, FigureFormat::FromName},
    };
    for (const auto& c : cases) {
        FigureRequest request;
        request.out = c.out;
        request.format = c.given;
        EXPECT_EQ(figure_format(request), c.found) << c.out;
    }
    // An undecided format falls back to png, the extension found on the files when a whole folder
    // is drawn without --format.
    EXPECT_STREQ(figure_extension(FigureFormat::FromName), "png");
}

#ifdef VELMO_PROGRAM

TEST(FigureExport, EachKindRunsHeadlessOnTheSample) {
    NcFixture f;
    const std::string sample = make_sample(f);
    // The output path has to stay third in each list, as the checks below read the picture from
    // arguments[2]. Rows without --size expect the default size of their kind, 720 x 900 for
    // profile and 800 x 800 for ts.
    const struct {
        std::vector<std::string> arguments;
        int width, height;
    } cases[] = {
        {{"--figure", "profile", f.path("p.png"), "--profile", "3"}, 720, 900},
        {{"--figure", "ts", f.path("t.png"), "--profile", "3", "--others", "--colour-by", "pressure"}, 800, 800},
        {{"--figure", "profile", f.path("s.png"), "--size", "400x300", "--others", "--adjusted", "--qc=good"}, 400, 300},
        {{"--figure", "ts", f.path("r.png"), "--range", "PSAL=34:36", "--range", "THETA=0:30", "--isopycnal-step",
          "0.25", "--pressure-max", "2000"},
         800, 800},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(sample);
        const Finished run = run_velmo(f, arguments);
        EXPECT_EQ(run.exit_code, 0) << c.arguments[2] << ": " << run.err;
        // A successful run has to be silent as well: a warning on standard error fails the test.
        EXPECT_EQ(run.err, "");
        const std::optional<DecodedPng> png = read_png(c.arguments[2]);
        ASSERT_TRUE(png) << c.arguments[2];
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
    }
    // What the program writes is what the figure layer writes.
    FigureRequest request;
    request.out = f.path("alone.png");
    // The same profile as the first case above, whose p.png is the picture compared with, so that
    // case has to run first.
    request.profile = 3;
    ASSERT_EQ(run_figure(sample, request, {}).exit_code, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
    EXPECT_TRUE(read_file(f.path("alone.png")) == read_file(f.path("p.png")));

    // SVG and PDF by the name, or by --format whatever the name.
    EXPECT_EQ(run_velmo(f, {"--figure", "ts", f.path("t.svg"), sample}).exit_code, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test that
    // doesn't search the whole file.
    EXPECT_EQ(read_file(f.path("t.svg")).rfind("<?xml", 0), 0u);
    // The .fig name settles no format, so --format is what makes this run possible; without it
    // such a name is a usage error.
    EXPECT_EQ(run_velmo(f, {"--figure", "profile", f.path("t.fig"), "--format", "pdf", sample}).exit_code, 0);
    EXPECT_EQ(read_file(f.path("t.fig")).rfind("%PDF-", 0), 0u);
}

// With all, a folder made with its parents, one figure per profile under its zero-padded
// number, each the figure of that profile alone.
TEST(FigureExport, EveryProfileGoesToAPaddedName) {
    NcFixture f;
    const std::string sample = make_sample(f);
    const std::string folder = f.path("deep/er/figures");
    const Finished run = run_velmo(f, {"--figure", "profile", folder, "--profile", "all", sample});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::set<std::string> expected;
    // The sample has 12 profiles, so numbers are padded to two digits: 9 gives sample-09.png and
    // 12 gives sample-12.png.
    for (int p = 1; p <= 12; ++p) expected.insert("sample-" + std::string(p < 10 ? "0" : "") + std::to_string(p) + ".png");
    EXPECT_EQ(names_in(folder), expected);
    ASSERT_EQ(run_velmo(f, {"--figure", "profile", f.path("nine.png"), "--profile", "9", sample}).exit_code, 0);
    EXPECT_TRUE(read_file(folder + "/sample-09.png") == read_file(f.path("nine.png")));
    // Guards the comparisons against passing merely because every profile was drawn as the same
    // picture.
    EXPECT_FALSE(read_file(folder + "/sample-01.png") == read_file(folder + "/sample-12.png"));

    // The same pictures whatever the number of workers.
    for (const int jobs : {1, 4}) {
        FigureRequest request;
        // Each worker count writes to its own folder, so files left by one run can't stand in for
        // those of another.
        request.out = f.path(std::string("jobs-").append(std::to_string(jobs)));
        // Profiles are numbered from 1, which leaves 0 to mean all of them.
        request.profile = 0;
        request.jobs = jobs;
        ASSERT_EQ(run_figure(sample, request, {}).exit_code, 0) << jobs;
        ASSERT_EQ(names_in(request.out), expected) << jobs;
        for (const std::string& name : expected)
            EXPECT_TRUE(read_file(request.out + "/" + name) == read_file(folder + "/" + name)) << jobs << " " << name;
    }

    const std::string svgs = f.path("svgs");
    ASSERT_EQ(run_velmo(f, {"--figure", "ts", svgs, "--profile", "all", "--format", "svg", sample}).exit_code, 0);
    EXPECT_EQ(names_in(svgs).size(), 12u);
    // The set is sorted, so its first element is the lowest number; the extension follows
    // --format, since a folder name gives none.
    EXPECT_EQ(*names_in(svgs).begin(), "sample-01.svg");
}

// Exit statuses and messages are velmo-csv's: 2 not loaded, 3 not read, 4 not written,
// 64 wrong usage with the usage line; nothing is written on a failure.
TEST(FigureExport, FailuresGiveVelmoCsvsStatusesAndMessages) {
    NcFixture f;
    const std::string sample = make_sample(f);
    // A second fixture, so that dropping TEMP doesn't touch the sample's own.
    NcFixture broken;
    add_argo(broken, argo_sizes(3, 2));
    broken.drop_var("TEMP");
    const std::string no_temp = broken.write("no_temp.nc");
    const std::string missing = f.path("missing.nc");
    // Most rows share this one output, and its absence is checked after each run, so no row may be
    // one that succeeds.
    const std::string out = f.path("out.png");
    const std::string usage_line = "使い方 / usage: velmo";
    // Messages are compared only as far as they are written here, so a row may stop before wording
    // it doesn't pin down. The shared texts are converted from CP932 because standard error is
    // compared as UTF-8. The row that names the sample as its own output gives --format png to
    // settle the format, so that the refusal comes from the target and not from the name.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;  // the start of standard error
    } cases[] = {
        {{"--figure", "profile", out, missing}, EXIT_LOAD_FAILED,
         "velmo: " + missing + ": " + cp932_to_utf8(OPEN_FAILED_TEXT) + " (no such file)\n"},
        {{"--figure", "ts", out, no_temp}, EXIT_READ_FAILED, "velmo: " + no_temp + ": " + cp932_to_utf8(READ_FAILED_TEXT)},
        {{"--figure", "profile", out, "--show", "DOXY", sample}, EXIT_READ_FAILED, "velmo: " + sample + ": "},
        {{"--figure", "profile", out, "--profile", "13", sample}, EXIT_USAGE,
         "velmo: no profile 13: the file holds profiles 1 to 12\n" + usage_line},
        {{"--figure", "profile", f.path("no/such/folder/out.png"), sample}, EXIT_WRITE_FAILED,
         "velmo: " + f.path("no/such/folder/out.png") + ": " + cp932_to_utf8(WRITE_FAILED_TEXT)},
        {{"--figure", "profile", sample, "--format", "png", sample}, EXIT_WRITE_FAILED,
         "velmo: " + sample + ": " + cp932_to_utf8(DATA_FILE_TARGET_TEXT)},
        {{"--figure", "graph", out, sample}, EXIT_USAGE, "velmo: --figure takes profile, ts, section or map"},
        {{"--figure", "profile", f.path("out.fig"), sample}, EXIT_USAGE, "velmo: --figure OUT ends in .png"},
        {{"--figure", "profile", out, "--range", "TEMP=5:1", sample}, EXIT_USAGE, "velmo: --range takes"},
        {{"--figure", "profile", out, "--range", "DOXY=0:1", sample}, EXIT_USAGE, "velmo: --range DOXY"},
        {{"--figure", "ts", out, "--range", "TEMP=0:1", sample}, EXIT_USAGE, "velmo: --range TEMP"},
        {{"--figure", "profile", out, "--size", "10x10", sample}, EXIT_USAGE, "velmo: --size takes"},
        {{"--figure", "profile", out, "--format", "gif", sample}, EXIT_USAGE, "velmo: --format takes"},
        {{"--figure", "ts", out, "--colour-by", "depth", sample}, EXIT_USAGE, "velmo: --colour-by takes"},
        {{"--figure", "ts", out, "--isopycnal-step", "0", sample}, EXIT_USAGE, "velmo: --isopycnal-step takes"},
        {{"--figure", "ts", out, "--isopycnal-step", "nan", sample}, EXIT_USAGE, "velmo: --isopycnal-step takes"},
        {{"--figure", "profile", out, "--colour-by", "pressure", sample}, EXIT_USAGE, "velmo: --colour-by goes"},
        {{"--figure", "profile", out, "--show", "PRES", sample}, EXIT_USAGE, "velmo: --show names"},
        {{"--figure", "profile", out, "--show", "TEMP,TEMP", sample}, EXIT_USAGE, "velmo: --show names TEMP twice"},
        {{"--figure", "profile", out, "--export-png", f.path("e.png"), sample}, EXIT_USAGE, "velmo: --export-png and"},
        {{"--others", sample}, EXIT_USAGE, "velmo: --size, --format"},
        {{"--figure", "profile", out}, EXIT_USAGE, "velmo: --figure needs a FILE"},
    };
    for (const auto& c : cases) {
        // Names the row by its fourth argument, usually the option under test. Rows of two or
        // three arguments have no index 3 and fall back to the first.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[c.arguments.size() > 3 ? 3 : 0]);
        const Finished run = run_velmo(f, c.arguments);
        EXPECT_EQ(run.exit_code, c.status) << run.err;
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A ts of a file whose step would draw too many isopycnals is refused, not drawn.
    const Finished dense = run_velmo(f, {"--figure", "ts", out, "--isopycnal-step", "0.0001", sample});
    EXPECT_EQ(dense.exit_code, EXIT_USAGE);
    // 30 is the length of the expected text, so the two have to change together. Unlike 0 or nan,
    // this step is a valid number and is refused for the count of lines it would draw.
    EXPECT_EQ(dense.err.substr(0, 30), "velmo: --isopycnal-step 0.0001");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The real files and their netCDF-4 forms, where present: both kinds of every profile
// of the float's file, and each other file as the viewer takes it.
TEST(FigureExport, RealFilesAndTheirNetcdf4Forms) {
    const std::string data = VELMO_SHARED_DATA;
    // This one file stands for the whole set: without it the test is skipped, not failed.
    if (!std::filesystem::exists(data + "/6900388_prof.nc")) GTEST_SKIP() << "no real Argo files at " << data;
    NcFixture f;
    // The BD file can't be read with the default variables, yet the end of the test draws it once
    // --show names a variable it holds.
    const struct {
        const char* file;
        int status;
    } rows[] = {
        {"6900388_prof.nc", 0}, {"D4900785_048.nc", 0}, {"BD6901494_352.nc", EXIT_READ_FAILED},
        {"GL_PR_PF_5906438.nc", EXIT_LOAD_FAILED},
    };
    for (const auto& row : rows) {
        const std::string original = data + "/" + row.file;
        const std::string nc4 = f.path(std::string("nc4-") + row.file);
        std::vector<std::string> forms = {original};
        // The netCDF-4 copy is tested only if nccopy succeeds; where the tool is absent, the
        // original form is still checked.
        if (run_child(Command{{"/usr/bin/nccopy", "-k", "nc4", original, nc4}}, f.path("c.out"), f.path("c.err"), 120)
                .exit_code == 0)
            forms.push_back(nc4);
        for (const std::string& path : forms) {
            for (const char* kind : {"profile", "ts"}) {
                SCOPED_TRACE(path + " " + kind);
                const std::string folder = f.path(std::string("all-") + kind);
                // The folder is shared by all files and forms of a kind, so pictures of an earlier
                // run have to go first or they would be counted as this run's. Removing a folder
                // that doesn't exist is no error.
                std::filesystem::remove_all(folder);
                const Finished run = run_velmo(f, {"--figure", kind, folder, "--profile", "all", "--qc=good", path});
                EXPECT_EQ(run.exit_code, row.status) << run.err;
                // A failed run may leave no folder, and listing a folder that isn't there throws.
                if (row.status != 0) continue;
                const auto names = names_in(folder);
                EXPECT_FALSE(names.empty());
                const std::optional<DecodedPng> first = read_png(folder + "/" + *names.begin());
                ASSERT_TRUE(first);
                // No --size is given, so the width is the default of the kind, which also shows
                // that the right kind was drawn.
                EXPECT_EQ(first->width, std::string(kind) == "ts" ? 800 : 720);
            }
        }
    }
    // The B-file's own variable, against its pressure.
    EXPECT_EQ(run_velmo(f, {"--figure", "profile", f.path("doxy.png"), "--show", "DOXY", data + "/BD6901494_352.nc"})
                  .exit_code,
              EXIT_READ_FAILED)
        << "it has none";
    // The same file and output as the run refused just above, so the named variable alone makes
    // the difference.
    const Finished doxy = run_velmo(f, {"--figure", "profile", f.path("doxy.png"), "--show", "DOWN_IRRADIANCE380",
                                        data + "/BD6901494_352.nc"});
    EXPECT_EQ(doxy.exit_code, 0) << doxy.err;
}

#endif

}  // namespace
