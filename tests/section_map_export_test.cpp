// velmo --figure section and map, headless: on the sample, the real files and their
// netCDF-4 forms, with velmo-csv's statuses; a map without positions or without coastlines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/colour.h"
#include "core/exit_codes.h"
#include "core/view_options.h"
#include "figure/figure_export.h"
#include "tests/child_processes.h"
#include "tests/headless_velmo.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"
#include "text/encoding.h"
#include "text/texts.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

constexpr Colour LAND = 0xD0E2E8;  // the map's land, 0xBBGGRR

size_t pixels_of(const DecodedPng& png, Colour colour) {
    size_t n = 0;
    for (uint32_t p : png.pixels) n += p == colour;
    return n;
}

// Four profiles by the Cape of Good Hope, or nowhere at all.
std::string write_cape(NcFixture& f, const std::string& name, bool positions) {
    ArgoContents contents;
    contents.n_prof = 4;
    contents.n_levels = 3;
    contents.juld = {20000, 20010, 20020, 20030};
    contents.latitude = positions ? std::vector<double>{-36, -35, -35.5, -37} : std::vector<double>(4, 99999);
    contents.longitude = positions ? std::vector<double>{17, 18, 19, 20} : std::vector<double>(4, 99999);
    contents.pres = {5, 100, 500, 5, 100, 500, 5, 100, 500, 5, 100, 500};
    contents.temp = {20, 15, 8, 20, 15, 8, 20, 15, 8, 20, 15, 8};
    contents.psal = {35, 35, 34.6f, 35, 35, 34.6f, 35, 35, 34.6f, 35, 35, 34.6f};
    return write_argo(f, name, contents);
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SectionMapExport, AMapWithoutPositionsFailsWithItsCause) {
    NcFixture f;
    const std::string nowhere = write_cape(f, "nowhere.nc", false);
    FigureRequest request;
    request.out = f.path("map.png");
    request.options.kind = FigureKind::Map;
    const FigureResult result = run_figure(nowhere, request, {});
    EXPECT_EQ(result.exit_code, EXIT_READ_FAILED);
    EXPECT_EQ(result.message, nowhere + ": " + cp932_to_utf8(READ_FAILED_TEXT) + " (" +
                                  cp932_to_utf8(CAUSE_NO_POSITIONS_TEXT) + ")");
    EXPECT_FALSE(std::filesystem::exists(request.out));
    // Its section has no need of them.
    request.options.kind = FigureKind::Section;
    EXPECT_EQ(run_figure(nowhere, request, {}).exit_code, 0);
}

TEST(SectionMapExport, WithoutTheCoastlinesTheMapHasNoLandAndSaysSo) {
    NcFixture f;
    const std::string cape = write_cape(f, "cape.nc", true);
    FigureRequest request;
    request.out = f.path("map.png");
    request.options.kind = FigureKind::Map;
    request.options.coast_folder = f.path("no-gshhg");
    const FigureResult without = run_figure(cape, request, {});
    EXPECT_EQ(without.exit_code, 0) << without.message;
    EXPECT_NE(without.warning.find("gmt-gshhg-low"), std::string::npos) << without.warning;
    EXPECT_NE(without.warning.find(f.path("no-gshhg")), std::string::npos) << without.warning;
    std::optional<DecodedPng> png = read_png(request.out);
    ASSERT_TRUE(png);
    EXPECT_EQ(pixels_of(*png, LAND), 0u);

    if (!std::filesystem::exists("/usr/share/gmt-gshhg/binned_GSHHS_i.nc")) GTEST_SKIP() << "gmt-gshhg-low is not installed";
    request.options.coast_folder = "/usr/share/gmt-gshhg";
    const FigureResult with = run_figure(cape, request, {});
    EXPECT_EQ(with.exit_code, 0);
    EXPECT_EQ(with.warning, "");
    png = read_png(request.out);
    ASSERT_TRUE(png);
    EXPECT_GT(pixels_of(*png, LAND), 1000u);  // South Africa
}

#ifdef VELMO_PROGRAM

TEST(SectionMapExport, BothKindsRunHeadlessWithTheirOptions) {
    NcFixture f;
    const std::string sample = make_sample(f);
    const struct {
        std::vector<std::string> arguments;
        int width, height;
    } cases[] = {
        {{"--figure", "section", f.path("s.png")}, 1000, 600},
        {{"--figure", "section", f.path("b.png"), "--by-profile", "--section-var", "PSAL", "--profile", "5"}, 1000, 600},
        {{"--figure", "section", f.path("g.png"), "--section-var", "SIGMA0", "--qc=good", "--adjusted"}, 1000, 600},
        {{"--figure", "section", f.path("r.png"), "--size", "500x400", "--range", "TEMP=0:30", "--range", "PRES=0:500",
          "--pressure-max", "2000"},
         500, 400},
        {{"--figure", "map", f.path("m.png"), "--profile", "12"}, 800, 700},
        {{"--figure", "map", f.path("n.png"), "--size", "400x300", "--qc=good"}, 400, 300},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(sample);
        const Finished run = run_velmo(f, arguments);
        EXPECT_EQ(run.exit_code, 0) << c.arguments[2] << ": " << run.err;
        EXPECT_EQ(run.err, "");
        const std::optional<DecodedPng> png = read_png(c.arguments[2]);
        ASSERT_TRUE(png) << c.arguments[2];
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
    }
    EXPECT_EQ(run_velmo(f, {"--figure", "map", f.path("m.svg"), sample}).exit_code, 0);
    EXPECT_EQ(run_velmo(f, {"--figure", "section", f.path("s.pdf"), sample}).exit_code, 0);
}

TEST(SectionMapExport, UsageErrorsAndFailuresGiveVelmoCsvsStatuses) {
    NcFixture f;
    const std::string sample = make_sample(f);
    const std::string out = f.path("out.png");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"--figure", "section", out, "--profile", "all", sample}, EXIT_USAGE, "velmo: --figure section draws every"},
        {{"--figure", "map", out, "--profile", "all", sample}, EXIT_USAGE, "velmo: --figure map draws every"},
        {{"--figure", "section", out, "--profile", "13", sample}, EXIT_USAGE, "velmo: no profile 13"},
        {{"--figure", "map", out, "--by-profile", sample}, EXIT_USAGE, "velmo: --by-profile and --section-var go"},
        {{"--figure", "profile", out, "--section-var", "PSAL", sample}, EXIT_USAGE, "velmo: --by-profile and"},
        {{"--figure", "section", out, "--section-var", "PRES", sample}, EXIT_USAGE, "velmo: --section-var takes"},
        {{"--figure", "section", out, "--section-var", "TEMP;rm", sample}, EXIT_USAGE, "velmo: --section-var takes"},
        {{"--figure", "section", out, "--others", sample}, EXIT_USAGE, "velmo: --show, --others"},
        {{"--figure", "section", out, "--range", "PSAL=30:40", sample}, EXIT_USAGE, "velmo: --range PSAL"},
        {{"--figure", "map", out, "--range", "TEMP=0:1", sample}, EXIT_USAGE, "velmo: --range does not go"},
        {{"--section-var", "PSAL", sample}, EXIT_USAGE, "velmo: --size, --format"},
        {{"--figure", "section", out, "--section-var", "DOXY", sample}, EXIT_READ_FAILED, "velmo: " + sample + ": "},
        {{"--figure", "map", out, f.path("none.nc")}, EXIT_LOAD_FAILED, "velmo: " + f.path("none.nc") + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[c.arguments.size() > 3 ? 3 : 0]);
        const Finished run = run_velmo(f, c.arguments);
        EXPECT_EQ(run.exit_code, c.status) << run.err;
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The real files and their netCDF-4 forms, where present.
TEST(SectionMapExport, RealFilesAndTheirNetcdf4Forms) {
    const std::string data = VELMO_SHARED_DATA;
    if (!std::filesystem::exists(data + "/6900388_prof.nc")) GTEST_SKIP() << "no real Argo files at " << data;
    NcFixture f;
    const struct {
        const char* file;
        int section, map;
    } rows[] = {
        {"6900388_prof.nc", 0, 0},
        {"D4900785_048.nc", 0, 0},
        {"BD6901494_352.nc", EXIT_READ_FAILED, 0},  // a B-file: no TEMP
        {"GL_PR_PF_5906438.nc", EXIT_LOAD_FAILED, EXIT_LOAD_FAILED},
    };
    for (const auto& row : rows) {
        const std::string original = data + "/" + row.file;
        const std::string nc4 = f.path(std::string("nc4-") + row.file);
        std::vector<std::string> forms = {original};
        if (run_child(Command{{"/usr/bin/nccopy", "-k", "nc4", original, nc4}}, f.path("c.out"), f.path("c.err"), 120)
                .exit_code == 0)
            forms.push_back(nc4);
        for (const std::string& path : forms) {
            SCOPED_TRACE(path);
            const Finished section = run_velmo(f, {"--figure", "section", f.path("s.png"), "--qc=good", path});
            EXPECT_EQ(section.exit_code, row.section) << section.err;
            const Finished map = run_velmo(f, {"--figure", "map", f.path("m.png"), path});
            EXPECT_EQ(map.exit_code, row.map) << map.err;
            if (row.map == 0) {
                EXPECT_TRUE(read_png(f.path("m.png")));
            }
        }
    }
}

#endif

// A section of TEMP is read from the level arrays as floats; a file the level read
// refuses (PSAL missing, or stored as doubles) is read by name, as doubles. Both draw the
// same bytes, and neither needs PSAL.
TEST(SectionMapExport, TheLevelArraysAndTheNamedReadDrawTheSameSection) {
    NcFixture f;
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        ArgoContents contents;
        contents.n_prof = 5;
        contents.n_levels = 4;
        contents.juld = {20000, 20007.5, 20019, 20030, 20031};
        contents.pres = {5, 50.5f, 200, 99999, 3, 60, 150.25f, 400, 99999, 99999, 99999, 99999, 4, 40, 99999, 800, 7, 70, 700, 1700};
        contents.temp = {20.1f, 15.37f, 8, 99999, 19, 99999, 9.5f, 4.25f, 99999, 99999, 99999, 99999, 21, 16, 10, 2.5f, 18.3f, 12.9f, 5, 1.7f};
        const std::string whole = write_argo(f, "whole.nc", contents, format);
        f.drop_var("PSAL");
        const std::string without = f.write("without.nc", format);
        f.var("PSAL", NC_DOUBLE, {"N_PROF", "N_LEVELS"});
        const std::string doubles = f.write("doubles.nc", format);
        const struct {
            const char* name;
            bool by_profile, pressure_auto;
            int32_t profile;
        } cases[] = {{"by time", false, false, 1}, {"by profile", true, false, 1}, {"automatic pressure", false, true, 3}};
        for (const auto& c : cases) {
            FigureRequest request;
            request.out = f.path("s.png");
            request.profile = c.profile;
            request.options.kind = FigureKind::Section;
            request.options.by_profile = c.by_profile;
            ViewOptions view;
            view.pressure_auto = c.pressure_auto;
            std::vector<std::string> drawn;
            for (const std::string& file : {whole, without, doubles}) {
                const FigureResult result = run_figure(file, request, view);
                EXPECT_EQ(result.exit_code, 0) << file << ": " << result.message;
                drawn.push_back(bytes_of(request.out));
            }
            ASSERT_FALSE(drawn[0].empty());
            EXPECT_TRUE(drawn[1] == drawn[0]) << "without PSAL, " << c.name;
            EXPECT_TRUE(drawn[2] == drawn[0]) << "PSAL as doubles, " << c.name;
        }
    }
}
