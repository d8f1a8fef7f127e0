// The viewer's --adjusted and --qc=good: the level table, the plot and the saved level CSV
// of a file with DATA_MODE, flags and adjusted values equal those of a twin file whose raw
// values are the ones expected; a file without what the options need is refused at loading.
#include "core/quality_view.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/browse.h"
#include "core/messages.h"
#include "text/texts.h"
#include "plot/plot.h"
#include "tests/nc_fixture.h"
#include "tests/scripted_services.h"
#include "text/level_text.h"
#include "ui/app.h"
#include "ui/main_window.h"

namespace {

constexpr size_t N_PROF = 3, N_LEVELS = 3;
constexpr float M = 99999.0f;  // a missing value, as the readers give it

// Three profiles of three levels. Each adjusted variable has a fill (PRES with its own
// _FillValue, TEMP with the library's default), the raw PSAL one.
const std::vector<float> RAW_PRES = {10, 20, 30, 11, 21, 31, 12, 22, 32};
const std::vector<float> RAW_TEMP = {5, 6, 7, 8, 9, 10, 11, 12, 13};
const std::vector<float> RAW_PSAL = {34, 34.1f, 34.2f, 35, 35.1f, 35.2f, 33, 33.1f, M};
const std::vector<float> ADJ_PRES = {10.5f, 20.5f, 30.5f, 11.5f, M, 31.5f, 12.5f, 22.5f, 32.5f};
const std::vector<float> ADJ_TEMP = {5.1f, 6.1f, 7.1f, 8.1f, 9.1f, 10.1f, 11.1f, NC_FILL_FLOAT, 13.1f};
const std::vector<float> ADJ_PSAL = {34.01f, 34.11f, 34.21f, 35.01f, 35.11f, 35.21f, 33.01f, 33.11f, 33.21f};
const char PRES_QC[] = "13 111411";
const char TEMP_QC[] = "142231111";
const char PSAL_QC[] = "11111432 ";
const char PRES_ADJ_QC[] = "444141112";
const char TEMP_ADJ_QC[] = "1113111 4";
const char PSAL_ADJ_QC[] = "111112411";

// What one profile shows, worked out by hand from the arrays above.
struct Shown {
    std::vector<float> pres, temp, psal;
};
enum Variant { Raw, Adjusted, RawGood, AdjustedGood };
const Shown EXPECTED[N_PROF][4] = {
    {{{10, 20, 30}, {5, 6, 7}, {34, 34.1f, 34.2f}},
     {{10.5f, 20.5f, 30.5f}, {5.1f, 6.1f, 7.1f}, {34.01f, 34.11f, 34.21f}},
     {{10, M, M}, {5, M, 7}, {34, 34.1f, 34.2f}},
     {{M, M, M}, {5.1f, 6.1f, 7.1f}, {34.01f, 34.11f, 34.21f}}},
    {{{11, 21, 31}, {8, 9, 10}, {35, 35.1f, 35.2f}},
     {{11.5f, M, 31.5f}, {8.1f, 9.1f, 10.1f}, {35.01f, 35.11f, 35.21f}},
     {{11, 21, 31}, {8, M, 10}, {35, 35.1f, M}},
     {{11.5f, M, 31.5f}, {M, 9.1f, 10.1f}, {35.01f, 35.11f, 35.21f}}},
    {{{12, 22, 32}, {11, 12, 13}, {33, 33.1f, M}},
     {{12.5f, 22.5f, 32.5f}, {11.1f, M, 13.1f}, {33.01f, 33.11f, 33.21f}},
     {{M, 22, 32}, {11, 12, 13}, {M, 33.1f, M}},
     {{12.5f, 22.5f, 32.5f}, {11.1f, M, M}, {M, 33.11f, 33.21f}}},
};

ArgoContents contents(std::vector<float> pres, std::vector<float> temp, std::vector<float> psal) {
    return {.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = std::move(pres), .temp = std::move(temp),
            .psal = std::move(psal)};
}

void flags(NcFixture& f, const std::string& name, const char* values) {
    f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(values));
}

// The quality file, without the variables named in `dropped`.
std::string write_quality_file(NcFixture& f, const std::string& name, const std::string& data_mode,
                               NcFormat format, const std::vector<std::string>& dropped = {}) {
    add_argo(f, contents(RAW_PRES, RAW_TEMP, RAW_PSAL));
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, data_mode);
    f.var("PRES_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, ADJ_PRES);
    f.att("PRES_ADJUSTED", "_FillValue", NC_FLOAT, std::vector<float>{M});
    f.var("TEMP_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, ADJ_TEMP);
    f.var("PSAL_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, ADJ_PSAL);
    flags(f, "PRES_QC", PRES_QC);
    flags(f, "TEMP_QC", TEMP_QC);
    flags(f, "PSAL_QC", PSAL_QC);
    flags(f, "PRES_ADJUSTED_QC", PRES_ADJ_QC);
    flags(f, "TEMP_ADJUSTED_QC", TEMP_ADJ_QC);
    flags(f, "PSAL_ADJUSTED_QC", PSAL_ADJ_QC);
    for (const std::string& variable : dropped) f.drop_var(variable);
    return f.write(name, format);
}

// The twin whose raw values are what each profile should show.
std::string write_expected_file(NcFixture& f, const Variant (&variants)[N_PROF]) {
    std::vector<float> pres, temp, psal;
    for (size_t p = 0; p < N_PROF; ++p) {
        const Shown& s = EXPECTED[p][variants[p]];
        pres.insert(pres.end(), s.pres.begin(), s.pres.end());
        temp.insert(temp.end(), s.temp.begin(), s.temp.end());
        psal.insert(psal.end(), s.psal.begin(), s.psal.end());
    }
    return write_argo(f, "expected.nc", contents(pres, temp, psal));
}

// The viewer's open sequence on `path`, answering OK to the confirmation.
struct OpenedWindow {
    ScriptedServices services;
    App app{services};
    bool browsing = false;
    std::string standard_error;

    OpenedWindow(const std::string& path, const ViewOptions& options) {
        app.viewer.options = options;
        if (!services.create_main_window(main_window_placement(1024, 768), app)) return;
        services.box_answers.push_back(ANSWER_OK);
        testing::internal::CaptureStderr();
        browsing = run_open_sequence(app, path) == OpenOutcome::Continue;
        standard_error = testing::internal::GetCapturedStderr();
    }
};

void describe_item(std::ostream& out, const PlotItem& item) {
    if (const auto* r = std::get_if<PlotRect>(&item))
        out << "rect " << r->left << ' ' << r->top << ' ' << r->right << ' ' << r->bottom << '\n';
    if (const auto* l = std::get_if<PlotLine>(&item))
        out << "line " << l->x1 << ' ' << l->y1 << ' ' << l->x2 << ' ' << l->y2 << '\n';
    if (const auto* t = std::get_if<PlotLabel>(&item)) out << "label " << t->text << ' ' << t->left << ' ' << t->top << '\n';
}

// Each profile's level pane, its plots in both modes and its saved CSV, as the window
// draws and saves them: the plot from the selection's copy, the CSV from the arrays.
// With `pane_options` the pane is shown as under those options (a twin viewed without
// them, whose values are already those they show).
std::string what_the_window_shows(Viewer& v, const ViewOptions* pane_options = nullptr) {
    std::ostringstream out;
    if (select_row(v, 1) != BrowseResult::Changed) return "the first selection failed: " + describe_failure(v.read_failure);
    if (pane_options != nullptr) {
        v.options = *pane_options;
        refresh_level_pane(v);
    }
    for (size_t p = 1; p <= N_PROF; ++p) {
        if (p > 1 && next_profile(v) != BrowseResult::Changed) return "no profile " + std::to_string(p);
        out << "-- profile " << p << "\n" << v.texts.level_text << "\n" << profile_levels_csv(v.dataset, static_cast<int>(p));
        const SelectedLevels& s = v.selected_levels;
        for (PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
            for (const PlotItem& item : build_plot(mode, {s.pres.data(), s.temp.data(), s.psal.data(), s.pres.size()},
                                                   v.dataset.axes))
                describe_item(out, item);
        }
    }
    return out.str();
}

ViewOptions options(bool adjusted, QcFlagSet qc_kept) {
    ViewOptions o;
    o.adjusted = adjusted;
    o.qc_kept = qc_kept;
    return o;
}
constexpr QcFlagSet GOOD = ARGO_GOOD_FLAGS;

TEST(QualityView, TheTablePlotAndCsvShowTheChosenValues) {
    struct Row {
        const char* what;
        std::string data_mode;
        ViewOptions options;
        NcFormat format;
        Variant shown[N_PROF];
    } rows[] = {
        {"adjusted", "RAD", options(true, 0), NcFormat::Classic, {Raw, Adjusted, Adjusted}},
        {"adjusted, other modes as real time", " DX", options(true, 0), NcFormat::Classic, {Raw, Adjusted, Raw}},
        {"qc good", "RAD", options(false, GOOD), NcFormat::Classic, {RawGood, RawGood, RawGood}},
        {"adjusted and qc good", "RAD", options(true, GOOD), NcFormat::Classic, {RawGood, AdjustedGood, AdjustedGood}},
        {"adjusted and qc good, netCDF-4", "DRA", options(true, GOOD), NcFormat::Netcdf4, {AdjustedGood, RawGood, AdjustedGood}},
        {"defaults", "DDD", options(false, 0), NcFormat::Classic, {Raw, Raw, Raw}},
    };
    for (const Row& row : rows) {
        NcFixture files;
        const std::string path = write_quality_file(files, "quality.nc", row.data_mode, row.format);
        const std::string expected_path = write_expected_file(files, row.shown);
        OpenedWindow chosen(path, row.options), expected(expected_path, {});
        ASSERT_TRUE(chosen.browsing && expected.browsing) << row.what << ": " << chosen.standard_error;
        EXPECT_EQ(what_the_window_shows(chosen.app.viewer), what_the_window_shows(expected.app.viewer, &row.options))
            << row.what;
    }
}

TEST(QualityView, AFileWithoutWhatTheOptionsNeedIsRefusedAtLoading) {
    const std::string unreadable = UNREADABLE_FILE_TEXT;
    struct Row {
        std::vector<std::string> dropped;
        ViewOptions options;
        NcFormat format;
        std::string cause;  // "" when the file loads
    } rows[] = {
        {{"DATA_MODE"}, options(true, 0), NcFormat::Classic, "DATA_MODE missing"},
        {{"PSAL_ADJUSTED"}, options(true, 0), NcFormat::Netcdf4, "PSAL_ADJUSTED missing"},
        {{"TEMP_QC"}, options(false, GOOD), NcFormat::Classic, "TEMP_QC missing"},
        {{"PRES_ADJUSTED_QC"}, options(true, GOOD), NcFormat::Classic, "PRES_ADJUSTED_QC missing"},
        // Only what the options read is needed.
        {{"PRES_ADJUSTED_QC", "TEMP_QC"}, options(true, 0), NcFormat::Classic, ""},
        {{"DATA_MODE", "PRES_ADJUSTED"}, options(false, GOOD), NcFormat::Classic, ""},
        {{"DATA_MODE", "PRES_QC"}, options(false, 0), NcFormat::Classic, ""},
    };
    for (const Row& row : rows) {
        NcFixture files;
        const std::string path = write_quality_file(files, "quality.nc", "RAD", row.format, row.dropped);
        OpenedWindow window(path, row.options);
        // The refusal's box, and its cause on standard error.
        std::vector<std::string> errors;
        for (const BoxRecord& box : window.services.boxes)
            if (box.icon == BoxIcon::Error) errors.push_back(box.text);
        const bool cause_given = !row.cause.empty() && window.standard_error.find("(" + row.cause + ")\n") != std::string::npos;
        const bool refused = !row.cause.empty();
        EXPECT_EQ(std::tuple(window.browsing, errors, cause_given, !window.app.viewer.dataset.levels.pres),
                  std::tuple(!refused, refused ? std::vector<std::string>{unreadable} : std::vector<std::string>{},
                             refused, refused))
            << row.cause << window.standard_error;
    }
}

TEST(QualityView, AQualityReadFailingAtTheSelectionFailsIt) {
    // Loaded without the check at loading, so that the read comes at the first selection.
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        NcFixture files;
        const std::string path = write_quality_file(files, "quality.nc", "RAD", format, {"TEMP_ADJUSTED"});
        Viewer v;
        std::string summary;
        ASSERT_EQ(load_dataset(v.dataset, path, summary), LoadResult::Loaded);
        v.options = options(true, GOOD);
        start_browsing(v);
        const BrowseState state = v.state;
        const PaneTexts texts = v.texts;
        const BrowseResult result = select_row(v, 1);
        EXPECT_EQ(std::tuple(result, v.state == state, v.texts == texts, describe_failure(v.read_failure)),
                  std::tuple(BrowseResult::Failed, true, true, std::string("TEMP_ADJUSTED missing")));
        release_dataset(v.dataset);
    }
}

}  // namespace
