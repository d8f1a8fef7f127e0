// velmo --show VAR1,VAR2: two per-level variables in the places of temperature and
// salinity, in the window with scripted services through both routes (a classic file read
// in process, its netCDF-4 form in the reader): the pane, the plot's axes and labels, the
// saved levels, --adjusted and --qc by each variable's own mode, --export-png, and the
// table's TEMP,PSAL as without the option.

#include "core/shown_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "argo/level_reader.h"
#include "core/browse.h"
#include "plot/plot.h"
#include "render/png_export.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"
#include "tests/reader_stand_ins.h"
#include "tests/scripted_services.h"
#include "tests/test_text.h"
#include "text/encoding.h"
#include "text/level_text.h"
#include "text/texts.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dispatch.h"
#include "ui/main_window.h"
#include "ui/menu.h"

// Under the leak checker: fontconfig loses a few hundred bytes once per process while it
// loads its configuration, as the PNG export's own test notes.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

constexpr float FILL = 99999.0f;

// The axis of each kind of variable: the table's for TEMP and PSAL, else steps of 1, 2 or 5
// times a power of ten around every value, fills and what is not finite left out.
TEST(ShownAxis, HoldsEveryValueInWholeSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<float> values;
        float minimum, maximum;
    } rows[] = {
        {"TEMP", {-5.0f, 40.0f}, 0.0f, 30.0f},
        {"PSAL", {1.0f}, 32.0f, 38.0f},
        {"DOXY", {180.25f, 310.5f, FILL, 150.0f}, 150.0f, 350.0f},
        {"CHLA", {0.0125f, 1.75f, nan}, 0.0f, 2.0f},
        {"BBP700", {2e-4f, 4e-3f}, 0.0f, 0.004f},
        {"X", {-3.2f, -1.1f}, -3.5f, -1.0f},
        {"X", {5.0f, 5.0f}, 5.0f, 6.0f},
        {"X", {0.0f}, 0.0f, 0.2f},
        {"X", {FILL, nan}, 0.0f, 1.0f},
        {"X", {}, 0.0f, 1.0f},
        {"X", {1e6f, 3.7e6f}, 1e6f, 4e6f},
    };
    for (const Row& row : rows) {
        const ShownAxis axis = shown_axis(row.name, row.values.data(), row.values.size());
        SCOPED_TRACE(std::string(row.name) + " from " + std::to_string(row.values.size()) + " values");
        EXPECT_FLOAT_EQ(axis.minimum, row.minimum);
        EXPECT_FLOAT_EQ(axis.maximum, row.maximum);
        const bool own_axis = row.name != std::string("TEMP") && row.name != std::string("PSAL");
        for (float v : row.values) {
            if (own_axis && std::isfinite(v) && v != FILL) {
                EXPECT_TRUE(axis.minimum <= v && v <= axis.maximum) << v;
            }
        }
    }
}

TEST(ShownVariables, TheParseKeepsTheChoiceOnlyWhenSound) {
    std::array<std::string, 2> shown = {"TEMP", "PSAL"};
    EXPECT_EQ(parse_shown_variables("DOXY,CHLA", shown), "");
    EXPECT_EQ(shown[0], "DOXY");
    EXPECT_EQ(shown[1], "CHLA");
    EXPECT_NE(parse_shown_variables("DOXY,PRES", shown), "");
    EXPECT_EQ(shown[1], "CHLA") << "a refused choice changes nothing";
}

// A small BGC file: PRES without partners; DOXY and CHLA with theirs; DATA_MODE R, A, D,
// or in an S-file PARAMETER_DATA_MODE by STATION_PARAMETERS and no DATA_MODE.
constexpr size_t N_PROF = 3, N_LEVELS = 4;
const std::vector<float> PRES_VALUES = {2.5f, 10, 50, 100, 1, 5, 100, 200, 0.5f, 1, 1.5f, 2};
const std::vector<float> DOXY_VALUES = {180.25f, 200.5f, 250.75f, FILL, 190, 210, 230, 310.5f, 150, 160, 170, 175};
const std::vector<float> CHLA_VALUES = {0.0125f, 0.5f, 1.25f, 1.75f, 0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.06f, 0.07f, 0.08f};
const std::string DOXY_FLAGS = "111141111111", DOXY_ADJUSTED_FLAGS = "111111411114";
const std::string CHLA_FLAGS = "111111111111", CHLA_ADJUSTED_FLAGS = "411111111111";
const std::string DATA_MODES = "RAD";

std::vector<float> shifted(const std::vector<float>& values, float by) {
    std::vector<float> out = values;
    for (float& v : out)
        if (v != FILL) v += by;
    return out;
}

void add_variable(NcFixture& f, const std::string& name, const std::vector<float>& values, float adjusted_by,
                  const std::string& flags, const std::string& adjusted_flags) {
    const std::vector<std::string> dims = {"N_PROF", "N_LEVELS"};
    f.var(name, NC_FLOAT, dims, values).att(name, "_FillValue", NC_FLOAT, std::vector<float>{FILL});
    f.var(name + "_ADJUSTED", NC_FLOAT, dims, shifted(values, adjusted_by))
        .att(name + "_ADJUSTED", "_FillValue", NC_FLOAT, std::vector<float>{FILL});
    f.var(name + "_QC", NC_CHAR, dims, flags);
    f.var(name + "_ADJUSTED_QC", NC_CHAR, dims, adjusted_flags);
}

std::string write_b_file(NcFixture& f, const std::string& name, NcFormat format) {
    ArgoContents contents;
    contents.n_prof = N_PROF;
    contents.n_levels = N_LEVELS;
    contents.pres = PRES_VALUES;
    add_argo(f, contents);
    f.drop_var("TEMP").drop_var("PSAL");
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, DATA_MODES);
    add_variable(f, "DOXY", DOXY_VALUES, 2.0f, DOXY_FLAGS, DOXY_ADJUSTED_FLAGS);
    add_variable(f, "CHLA", CHLA_VALUES, 1.0f, CHLA_FLAGS, CHLA_ADJUSTED_FLAGS);
    return f.write(name, format);
}

// A viewer opened on `path` with `options`, through the open sequence with OK.
struct ShownWindow {
    ScriptedServices services;
    App app{services};
    bool open(const std::string& path, const ViewOptions& options) {
        app.viewer.options = options;
        if (!services.create_main_window(main_window_placement(1024, 768, options), app)) return false;
        services.box_answers.push_back(ANSWER_OK);
        const bool browsing = run_open_sequence(app, path) == OpenOutcome::Continue;
        if (browsing) services.clear_records();  // a refusal keeps its box
        return browsing;
    }
    // Profile `row` of the first page, as its row button selects it.
    void select(int row) { dispatch_command(app, row); }
    std::string save_levels(const std::string& path) {
        services.box_answers.push_back(ANSWER_OK);
        services.dialog_answers.push_back(path);
        dispatch_command(app, ID_LEVEL_SAVE);
        return read_bytes(path);
    }
};

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A pane's value: "--" for a fill, as the pane marks the fills of variables read by name.
std::string pane_field(const char* format, float value) { return value == FILL ? "    --" : formatted(format, value); }

std::vector<std::string> labels_of(const PlotPicture& picture) {
    std::vector<std::string> texts;
    for (const PlotItem& item : picture)
        if (const auto* label = std::get_if<PlotLabel>(&item)) texts.push_back(label->text);
    return texts;
}

class ShownB : public testing::TestWithParam<NcFormat> {};

// DOXY and CHLA of a B-file, which has no TEMP or PSAL: in the pane with their headings and
// formats, on axes made of their values, named on the plots, and in the saved levels in
// their CSV formats.
TEST_P(ShownB, DoxyAndChlaTakeThePanesPlotsAndSavedLevels) {
    NcFixture files;
    const std::string path = write_b_file(files, "b.nc", GetParam());
    ShownWindow window;
    ViewOptions options;
    options.shown = {"DOXY", "CHLA"};
    ASSERT_TRUE(window.open(path, options));
    window.select(2);
    ASSERT_EQ(window.app.viewer.state.selected, 2) << cp932_to_utf8(window.services.boxes.empty() ? "" : window.services.boxes[0].text);
    const Viewer& v = window.app.viewer;

    EXPECT_EQ(cp932_to_utf8(v.texts.level_header), "\n圧力   DOXY   CHLA  ");
    std::string rows;
    for (size_t l = 0; l < N_LEVELS; ++l) {
        const size_t i = N_LEVELS + l;
        rows += formatted("%6.1f", PRES_VALUES[i]) + " " + pane_field("%6.2f", DOXY_VALUES[i]) + " " +
                pane_field("%6.3f", CHLA_VALUES[i]) + "\n";
    }
    const size_t caption_end = v.texts.level_text.find('\n', v.texts.level_text.find('\n') + 1) + 1;
    EXPECT_EQ(v.texts.level_text.substr(caption_end, rows.size()), rows);

    const AxisRanges& axes = v.dataset.axes;
    EXPECT_EQ(axes.temp_min, 150.0f);
    EXPECT_EQ(axes.temp_max, 350.0f);
    EXPECT_EQ(axes.psal_min, 0.0f);
    EXPECT_EQ(axes.psal_max, 2.0f);
    const ProfileLevels plotted{v.selected_levels.pres.data(), v.selected_levels.temp.data(),
                                v.selected_levels.psal.data(), N_LEVELS};
    const std::vector<std::string> profile_labels = labels_of(build_plot(PlotMode::Profiles, plotted, axes));
    EXPECT_EQ(profile_labels, (std::vector<std::string>{"150", "350", " 0", " 2", "0", "1k", "DOXY", "CHLA", "P"}));
    const std::vector<std::string> ts_labels = labels_of(build_plot(PlotMode::TsDiagram, plotted, axes));
    EXPECT_EQ(ts_labels, (std::vector<std::string>{" 0", " 2", "350", "150", "CHLA", "D\nO\nX\nY"}));
    // Every level of the profile lies inside the T-S axes: three segments.
    size_t lines = 0;
    for (const PlotItem& item : build_plot(PlotMode::TsDiagram, plotted, axes))
        if (const auto* line = std::get_if<PlotLine>(&item); line && line->colour == BLACK && line->x1 != line->x2)
            ++lines;
    EXPECT_GE(lines, 3u);

    std::string csv;
    for (size_t l = 0; l < N_LEVELS; ++l) {
        const size_t i = N_LEVELS + l;
        csv += formatted("%6.1f", PRES_VALUES[i]) + "," + formatted("%.3f", DOXY_VALUES[i]) + "," +
               formatted("%.5f", CHLA_VALUES[i]) + "\r\n";
    }
    EXPECT_EQ(window.save_levels(files.path("levels.csv")), csv);
    EXPECT_EQ(main_window_title(options), std::string(MAIN_WINDOW_TITLE) + " [DOXY/CHLA]");
}

// --adjusted --qc=good by each variable's own DATA_MODE and flags, PRES raw, since a
// B-file has no partners for it.
TEST_P(ShownB, AdjustedAndGoodTakeEachVariablesOwnPartners) {
    NcFixture files;
    const std::string path = write_b_file(files, "b.nc", GetParam());
    ShownWindow window;
    ViewOptions options;
    options.shown = {"CHLA", "DOXY"};
    options.adjusted = true;
    options.qc_kept = ARGO_GOOD_FLAGS;
    ASSERT_TRUE(window.open(path, options));
    window.select(1);
    ASSERT_EQ(window.app.viewer.state.selected, 1);
    const LevelArrays& l = window.app.viewer.dataset.levels;
    for (size_t i = 0; i < N_PROF * N_LEVELS; ++i) {
        const bool adjusted = DATA_MODES[i / N_LEVELS] != 'R';
        const auto expected = [&](const std::vector<float>& raw, float by, const std::string& flags,
                                  const std::string& adjusted_flags) {
            const float value = adjusted ? shifted(raw, by)[i] : raw[i];
            const char flag = adjusted ? adjusted_flags[i] : flags[i];
            return flag == '1' ? value : FILL;
        };
        SCOPED_TRACE(i);
        EXPECT_EQ(l[PRES][i], PRES_VALUES[i]);
        EXPECT_EQ(l[TEMP][i], expected(CHLA_VALUES, 1.0f, CHLA_FLAGS, CHLA_ADJUSTED_FLAGS));
        EXPECT_EQ(l[PSAL][i], expected(DOXY_VALUES, 2.0f, DOXY_FLAGS, DOXY_ADJUSTED_FLAGS));
    }
}

// A variable the file does not hold, of another type or shape, or without a partner the
// options need, is refused at loading with its cause, in the box and on standard error.
TEST_P(ShownB, WhatTheOptionsNeedAndTheFileLacksIsRefusedAtLoading) {
    struct Row {
        const char *first, *second;
        bool adjusted, qc;
        const char* dropped;  // a variable the file loses
        const char* cause;
    } rows[] = {
        {"DOXY", "NITRATE", false, false, nullptr, "NITRATE missing"},
        {"LATITUDE", "CHLA", false, false, nullptr, "LATITUDE"},
        {"DOXY", "DATA_MODE", false, false, nullptr, "DATA_MODE"},
        {"DOXY", "CHLA", true, false, "CHLA_ADJUSTED", "CHLA_ADJUSTED missing"},
        {"DOXY", "CHLA", false, true, "DOXY_QC", "DOXY_QC missing"},
        {"DOXY", "CHLA", true, false, "DATA_MODE", "DATA_MODE missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + "," + row.second + (row.dropped ? std::string(" without ") + row.dropped : ""));
        NcFixture files;
        std::string path = write_b_file(files, "b.nc", GetParam());
        if (row.dropped != nullptr) path = files.drop_var(row.dropped).write("b.nc", GetParam());
        ShownWindow window;
        ViewOptions options;
        options.shown = {row.first, row.second};
        options.adjusted = row.adjusted;
        options.qc_kept = row.qc ? ARGO_GOOD_FLAGS : 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(window.open(path, options));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.rfind("velmo: " + path + ": ", 0), 0u) << printed;
        EXPECT_NE(printed.find(row.cause), std::string::npos) << printed;
        ASSERT_FALSE(window.services.boxes.empty());
        EXPECT_FALSE(window.services.box_details.back().empty());
        const PngExportResult png = export_png(path, {files.path("out.png"), 1, PlotMode::Profiles, 1}, options);
        EXPECT_EQ(png.exit_code, EXIT_READ_FAILED);
        EXPECT_NE(png.message.find(row.cause), std::string::npos) << png.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ShownB, testing::Values(NcFormat::Classic, NcFormat::Netcdf4),
                         [](const auto& info) { return info.param == NcFormat::Classic ? "classic" : "netcdf4"; });

// An S-file: no DATA_MODE, each parameter its own mode in each profile, named in its own
// order; --show TEMP,DOXY --adjusted --qc=good takes each one's own, PRES's too.
const std::vector<std::string> STATION = {"PRES", "TEMP", "DOXY", "DOXY", "PRES", "TEMP", "TEMP", "DOXY", ""};
const std::string PARAMETER_MODES = "ADR" "DRA" "DA ";

char mode_of(const std::string& name, size_t p) {
    for (size_t k = 0; k < 3; ++k)
        if (STATION[p * 3 + k] == name) return PARAMETER_MODES[p * 3 + k];
    return ' ';
}

std::string write_s_file(NcFixture& f, const std::string& name, NcFormat format) {
    ArgoContents contents;
    contents.n_prof = N_PROF;
    contents.n_levels = N_LEVELS;
    contents.pres = PRES_VALUES;
    contents.temp = {20, 19, 18, 17, 21, 20.5f, FILL, 15, 10, 9, 8, 7};
    add_argo(f, contents);
    f.drop_var("PSAL");
    f.dim("N_PARAM", 3).dim("STRING16", 16);
    std::string names;
    for (const std::string& n : STATION) names += n + std::string(16 - n.size(), ' ');
    f.var("STATION_PARAMETERS", NC_CHAR, {"N_PROF", "N_PARAM", "STRING16"}, names);
    f.var("PARAMETER_DATA_MODE", NC_CHAR, {"N_PROF", "N_PARAM"}, PARAMETER_MODES);
    const std::vector<std::string> dims = {"N_PROF", "N_LEVELS"};
    f.var("PRES_ADJUSTED", NC_FLOAT, dims, shifted(PRES_VALUES, 0.5f));
    f.var("PRES_QC", NC_CHAR, dims, std::string("111111111111"));
    f.var("PRES_ADJUSTED_QC", NC_CHAR, dims, std::string("111111111114"));
    f.var("TEMP_ADJUSTED", NC_FLOAT, dims, shifted(contents.temp, 0.25f));
    f.var("TEMP_QC", NC_CHAR, dims, std::string("141111111111"));
    f.var("TEMP_ADJUSTED_QC", NC_CHAR, dims, std::string("111121113111"));
    add_variable(f, "DOXY", DOXY_VALUES, 2.0f, DOXY_FLAGS, DOXY_ADJUSTED_FLAGS);
    return f.write(name, format);
}

TEST_P(ShownB, AnSFilesModesAreEachParametersOwn) {
    NcFixture files;
    const std::string path = write_s_file(files, "s.nc", GetParam());
    ShownWindow window;
    // PRES alone is read serially, even where the level read would take readers side by side.
    window.app.viewer.dataset.reader.side_by_side = SideBySide::Always;
    ViewOptions options;
    options.shown = {"TEMP", "DOXY"};
    options.adjusted = true;
    options.qc_kept = ARGO_GOOD_FLAGS;
    ASSERT_TRUE(window.open(path, options));
    EXPECT_EQ(level_read_readers(window.app.viewer.dataset), GetParam() == NcFormat::Classic ? 0 : 1);
    window.select(1);
    ASSERT_EQ(window.app.viewer.state.selected, 1)
        << (window.services.box_details.empty() ? "" : window.services.box_details.back());
    const std::vector<float> temp = {20, 19, 18, 17, 21, 20.5f, FILL, 15, 10, 9, 8, 7};
    const LevelArrays& l = window.app.viewer.dataset.levels;
    struct Variable {
        const char* name;
        size_t role;
        std::vector<float> raw;
        float by;
        std::string flags, adjusted_flags;
    } variables[] = {
        {"PRES", PRES, PRES_VALUES, 0.5f, "111111111111", "111111111114"},
        {"TEMP", TEMP, temp, 0.25f, "141111111111", "111121113111"},
        {"DOXY", PSAL, DOXY_VALUES, 2.0f, DOXY_FLAGS, DOXY_ADJUSTED_FLAGS},
    };
    for (const Variable& var : variables) {
        for (size_t i = 0; i < N_PROF * N_LEVELS; ++i) {
            const char mode = mode_of(var.name, i / N_LEVELS);
            const bool adjusted = mode == 'A' || mode == 'D';
            const float value = adjusted ? shifted(var.raw, var.by)[i] : var.raw[i];
            const char flag = adjusted ? var.adjusted_flags[i] : var.flags[i];
            EXPECT_EQ(l[var.role][i], flag == '1' || flag == '2' ? value : FILL) << var.name << " " << i;
        }
    }
    EXPECT_EQ(window.app.viewer.dataset.axes.temp_max, 30.0f) << "TEMP keeps the table's axis";
    EXPECT_EQ(cp932_to_utf8(window.app.viewer.texts.level_header), "\n圧力   水温   DOXY  ");
}

// --show TEMP,PSAL is the table's own choice: the same texts, plot and saved bytes as
// without the option, and the same PNG.
TEST(ShownTable, TempAndPsalGiveTheSameBytesAsWithoutTheOption) {
    NcFixture files;
    const std::string path = write_argo(files, "core.nc", ArgoContents{.n_prof = 3, .n_levels = 4});
    std::string saved[2], png[2];
    PaneTexts texts[2];
    for (int shown = 0; shown < 2; ++shown) {
        ShownWindow window;
        ViewOptions options;
        if (shown == 1) {
            ASSERT_EQ(parse_shown_variables("TEMP,PSAL", options.shown), "");
        }
        ASSERT_TRUE(window.open(path, options));
        window.select(2);
        texts[shown] = window.app.viewer.texts;
        saved[shown] = window.save_levels(files.path("levels" + std::to_string(shown) + ".csv"));
        const std::string out = files.path("plot" + std::to_string(shown) + ".png");
        ASSERT_EQ(export_png(path, {out, 2, PlotMode::Profiles, 1}, options).exit_code, 0);
        png[shown] = read_bytes(out);
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_FALSE(png[0].empty());
    EXPECT_EQ(png[0], png[1]);
}

// --export-png --show: the curves as only the pixels show them. DOXY's deepest kept value of
// profile 2 (310.5 at 200 dbar) lies at its axis's 80 %, CHLA's (0.4) at 20 %.
TEST_P(ShownB, ExportPngDrawsTheShownCurves) {
    NcFixture files;
    const std::string path = write_b_file(files, "b.nc", GetParam());
    ViewOptions options;
    options.shown = {"DOXY", "CHLA"};
    const std::string out = files.path("shown.png");
    const PngExportResult result = export_png(path, {out, 2, PlotMode::Profiles, 1}, options);
    ASSERT_EQ(result.exit_code, 0) << result.message;
    const std::optional<DecodedPng> png = read_png(out);
    ASSERT_TRUE(png);
    const PlotLayout g = plot_layout(PlotMode::Profiles);
    const int across = g.axis_right - g.axis_left;
    // Pixel rows of 100 and 200 dbar, in the picture's own coordinates.
    const int y100 = g.axis_top + (g.axis_bottom - g.axis_top) / 10 - g.box_top;
    const int y200 = g.axis_top + (g.axis_bottom - g.axis_top) / 5 - g.box_top;
    const auto has_colour_near = [&](int x, int y, Colour c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((png->at(x + dx, y + dy) & 0xFFFFFF) == c) return true;
        return false;
    };
    const int doxy_x = g.axis_left + static_cast<int>(across * (310.5 - 150.0) / 200.0) - g.box_left;
    const int chla_x = g.axis_left + static_cast<int>(across * 0.4 / 2.0) - g.box_left;
    EXPECT_TRUE(has_colour_near(doxy_x, y200, RED)) << "DOXY's curve at 200 dbar";
    EXPECT_TRUE(has_colour_near(chla_x, y200, BLUE)) << "CHLA's curve at 200 dbar";
    const int chla_x100 = g.axis_left + static_cast<int>(across * 0.3 / 2.0) - g.box_left;
    EXPECT_TRUE(has_colour_near(chla_x100, y100, BLUE)) << "CHLA's curve at 100 dbar";
    EXPECT_FALSE(has_colour_near(chla_x100, y200, BLUE)) << "nothing where no value lies";
}

// The real B-file, where present: CHLA and BBP700 through the viewer's read.
TEST(ShownReal, ABFileShowsChlaAndBbp700) {
    const std::string path = "/work/shared/data/BD6901494_352.nc";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    ShownWindow window;
    ViewOptions options;
    options.shown = {"CHLA", "BBP700"};
    ASSERT_TRUE(window.open(path, options));
    window.select(1);
    ASSERT_EQ(window.app.viewer.state.selected, 1);
    const AxisRanges& axes = window.app.viewer.dataset.axes;
    EXPECT_LT(axes.temp_min, axes.temp_max);
    EXPECT_LT(axes.psal_min, axes.psal_max);
    EXPECT_LT(axes.psal_max, 1.0f) << "BBP700 is small";
    EXPECT_EQ(cp932_to_utf8(window.app.viewer.texts.level_header), "\n圧力   CHLA   BBP700");
}

// The file's per-level variables as the hint names them: float and double ones on
// N_PROF x N_LEVELS in the file's order, without their partners or any other shape or type.
TEST_P(ShownB, TheLevelVariablesAreListedWithoutPartners) {
    NcFixture files;
    ArgoContents contents;
    contents.n_prof = N_PROF;
    contents.n_levels = N_LEVELS;
    add_argo(files, contents);
    files.drop_var("TEMP").drop_var("PSAL");
    add_variable(files, "DOXY", DOXY_VALUES, 2.0f, DOXY_FLAGS, DOXY_ADJUSTED_FLAGS);
    files.var("DOXY_ADJUSTED_ERROR", NC_FLOAT, {"N_PROF", "N_LEVELS"});
    files.var("XDBL", NC_DOUBLE, {"N_PROF", "N_LEVELS"});
    files.var("COUNTS", NC_INT, {"N_PROF", "N_LEVELS"});
    files.var("TURNED", NC_FLOAT, {"N_LEVELS", "N_PROF"});
    files.var("PER_PROFILE", NC_FLOAT, {"N_PROF"});
    const std::string path = files.write("listed.nc", GetParam());
    std::vector<std::string> names;
    ProfileDataset d;
    ASSERT_EQ(read_level_variable_names(d.reader, path, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"PRES", "DOXY", "XDBL"}));
    ReadFailure failure;
    EXPECT_EQ(read_level_variable_names(d.reader, files.path("gone.nc"), names, &failure), 1);
    EXPECT_EQ(failure.cause, FailureCause::NoSuchFile);
}

// Without --show a file without TEMP fails at the first selection as it always did, and
// standard error then names its per-level variables and --show. (--export-png keeps the
// one line velmo-csv gives.)
TEST_P(ShownB, AFileWithoutTempNamesItsVariablesOnStandardError) {
    NcFixture files;
    const std::string path = write_b_file(files, "b.nc", GetParam());
    ShownWindow window;
    ASSERT_TRUE(window.open(path, {}));
    testing::internal::CaptureStderr();
    window.select(1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.app.viewer.state.selected, 0);
    ASSERT_EQ(window.services.boxes.size(), 1u);
    EXPECT_EQ(window.services.box_details.back(), "変数 TEMP がありません");
    const std::string hint = path + " has no TEMP or PSAL; its per-level variables: PRES, DOXY, CHLA; choose two with "
                                    "--show VAR1,VAR2";
    EXPECT_EQ(printed, "velmo: " + path + ": " + cp932_to_utf8(READ_FAILED_TEXT) + " (TEMP missing)\nvelmo: " + hint + "\n");

    // Other failures, and other variables shown, give no hint.
    ReadFailure other = window.app.viewer.read_failure;
    EXPECT_EQ(shown_variables_hint(window.app.viewer.dataset, {}, other), hint);
    ViewOptions shown;
    shown.shown = {"DOXY", "NITRATE"};
    EXPECT_EQ(shown_variables_hint(window.app.viewer.dataset, shown, other), "");
    other.cause = FailureCause::NoSuchFile;
    EXPECT_EQ(shown_variables_hint(window.app.viewer.dataset, {}, other), "");
    other = window.app.viewer.read_failure;
    std::strcpy(other.name, "PRES");
    EXPECT_EQ(shown_variables_hint(window.app.viewer.dataset, {}, other), "");
}

// What a reader writes of the names is kept only name by name, where sound: no controls,
// no path, nothing unterminated.
TEST(ShownNames, AReadersNamesAreKeptOnlyWhereSound) {
    NcFixture files;
    const std::string path = write_argo(files, "any.nc", {}, NcFormat::Netcdf4);
    ReaderSettings settings;
    const ScopedEnv liar(lying_reader(settings, "plain"));
    std::vector<std::string> names;
    ASSERT_EQ(read_level_variable_names(settings, path, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"PRES", "DOXY", "CHLA"}));
}

}  // namespace
