// The viewer's --adjusted and --qc: the level table, the plot and the saved level CSV
// of a file with DATA_MODE, flags and adjusted values equal those of a twin file whose raw
// values are the ones expected; a file without what the options need is refused at loading.
#include "core/quality_view.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sstream>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "argo/level_reader.h"
#include "core/browse.h"
#include "core/quality_data.h"
#include "core/messages.h"
#include "text/texts.h"
#include "plot/plot.h"
#include "tests/nc_fixture.h"
#include "tests/scripted_services.h"
#include "text/level_text.h"
#include "ui/app.h"
#include "ui/main_window.h"

namespace {

// Opens a file with quality variables under the chosen view options and compares what the window
// shows with a twin file whose raw values are the expected result. write_quality_file writes the
// first and write_expected_file picks the twin's values from EXPECTED; OpenedWindow runs the open
// sequence on each, and what_the_window_shows turns table, CSV and plot into one text. The other
// tests cover files that lack a needed variable, found either at loading or at the first
// selection. The value and flag arrays share one layout, three levels per profile in profile
// order, so position i means the same level in each.
constexpr size_t N_PROF = 3, N_LEVELS = 3;
constexpr float M = 99999.0f;  // a missing value, as the readers give it

// Three profiles of three levels. Each adjusted variable has a fill (PRES with its own
// _FillValue, TEMP with the library's default), the raw PSAL one.
const std::vector<float> RAW_PRES = {10, 20, 30, 11, 21, 31, 12, 22, 32};
const std::vector<float> RAW_TEMP = {5, 6, 7, 8, 9, 10, 11, 12, 13};
const std::vector<float> RAW_PSAL = {34, 34.1f, 34.2f, 35, 35.1f, 35.2f, 33, 33.1f, M};
const std::vector<float> ADJ_PRES = {10.5f, 20.5f, 30.5f, 11.5f, M, 31.5f, 12.5f, 22.5f, 32.5f};
// The fill is the library's default because write_quality_file gives this variable no _FillValue.
const std::vector<float> ADJ_TEMP = {5.1f, 6.1f, 7.1f, 8.1f, 9.1f, 10.1f, 11.1f, NC_FILL_FLOAT, 13.1f};
const std::vector<float> ADJ_PSAL = {34.01f, 34.11f, 34.21f, 35.01f, 35.11f, 35.21f, 33.01f, 33.11f, 33.21f};
// Flags 3 and 4 hide a value; 1, 2 and a blank keep it. The first profile has '1', '3' and a
// blank, so pressures 10, 20, 30 become 10, missing, 30.
const char PRES_QC[] = "13 111411";
const char TEMP_QC[] = "142231111";
const char PSAL_QC[] = "11111432 ";
const char PRES_ADJ_QC[] = "444141112";
const char TEMP_ADJ_QC[] = "1113111 4";
const char PSAL_ADJ_QC[] = "111112411";

// What one profile shows, worked out by hand from the arrays above.
struct Shown {
    // One value per level, with M where the level shows nothing.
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

// The string must have nine characters, one per level of each profile, and no NUL, since the
// conversion would stop there.
void flags(NcFixture& f, const std::string& name, const char* values) {
    f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(values));
}

// The quality file, without the variables named in `dropped`.
std::string write_quality_file(NcFixture& f, const std::string& name, const std::string& data_mode,
                               NcFormat format, const std::vector<std::string>& dropped = {}) {
    add_argo(f, contents(RAW_PRES, RAW_TEMP, RAW_PSAL));
    // One letter per profile, chosen by the caller, decides which profiles may show adjusted
    // values.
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
    // Dropping comes last, so that it can remove any variable defined above.
    for (const std::string& variable : dropped) f.drop_var(variable);
    return f.write(name, format);
}

// The twin whose raw values are what each profile should show.
std::string write_expected_file(NcFixture& f, const Variant (&variants)[N_PROF]) {
    std::vector<float> pres, temp, psal;
    for (size_t p = 0; p < N_PROF; ++p) {
        // Each profile picks its own variant, as one file can mix raw and adjusted profiles.
        const Shown& s = EXPECTED[p][variants[p]];
        // Appending whole profiles in order gives the same layout as the arrays at the top.
        pres.insert(pres.end(), s.pres.begin(), s.pres.end());
        temp.insert(temp.end(), s.temp.begin(), s.temp.end());
        psal.insert(psal.end(), s.psal.begin(), s.psal.end());
    }
    return write_argo(f, "expected.nc", contents(pres, temp, psal));
}

// The viewer's open sequence on `path`, answering OK to the confirmation.
struct OpenedWindow {
    // Declared before app, which is constructed from it; members are initialized in the order of
    // declaration.
    ScriptedServices services;
    App app{services};
    bool browsing = false;
    std::string standard_error;

    OpenedWindow(const std::string& path, const ViewOptions& options) {
        // The options have to be in place before the open sequence, which refuses a file that
        // lacks what they need.
        app.viewer.options = options;
        // Without a window browsing stays false, which the tests check.
        if (!services.create_main_window(main_window_placement(1024, 768), app)) return;
        // The answer is queued ahead, because the confirmation is asked inside run_open_sequence.
        services.box_answers.push_back(ANSWER_OK);
        // Capturing must end before the constructor returns, so nothing may leave between this
        // line and GetCapturedStderr.
        testing::internal::CaptureStderr();
        browsing = run_open_sequence(app, path) == OpenOutcome::Continue;
        standard_error = testing::internal::GetCapturedStderr();
    }
};

void describe_item(std::ostream& out, const PlotItem& item) {
    // An item holds one alternative at a time, so one of the three tests at most writes a line.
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
        EXPECT_EQ(std::tuple(window.browsing, errors, cause_given, !window.app.viewer.dataset.levels[PRES]),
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

// Every flag byte a merge may meet: the ten digits, a blank and a letter (the readers
// give ' ' for any other byte, the merge holds to the rule whatever it is given).
const std::string EVERY_FLAG = "0123456789 x";

// One merge on two profiles of EVERY_FLAG's levels: profile 1 in mode R, whose raw flags
// are `raw`, profile 2 in mode D, whose raw flags are all `raw_2` and whose adjusted ones
// are `adjusted_flags`. TEMP and PSAL take their variable's flags turned by 1 and 2, so
// that each value follows its own. Returns, per profile and variable, which levels keep
// their value ('k') and which become MISSING_VALUE ('-').
std::string merged_pattern(const QualityChoice& choice, const std::string& raw, char raw_2,
                           const std::string& adjusted_flags, std::string* flags_left = nullptr) {
    const size_t n = EVERY_FLAG.size();
    ProfileDataset d;
    d.n_prof = 2;
    d.n_levels = static_cast<uint32_t>(n);
    d.levels[PRES] = std::make_unique<float[]>(2 * n);
    d.levels[TEMP] = std::make_unique<float[]>(2 * n);
    d.levels[PSAL] = std::make_unique<float[]>(2 * n);
    QualityData quality;
    const QualityArrays* q = quality.hold_private(2, static_cast<uint32_t>(n), quality_slots(choice));
    if (q == nullptr) return "no memory";
    const LevelQualityArrays& l = q->level;
    auto turned = [&](const std::string& flags, size_t by, size_t i) { return flags[(i + by) % n]; };
    for (size_t i = 0; i < n; ++i) {
        for (size_t p = 0; p < 2; ++p) {
            const size_t at = p * n + i;
            d.levels[PRES][at] = 10.0f + at, d.levels[TEMP][at] = 5.0f + at, d.levels[PSAL][at] = 34.0f + at;
            const std::string flags = p == 0 ? raw : std::string(n, raw_2);
            char* raw_flags[3] = {l.qc[PRES], l.qc[TEMP], l.qc[PSAL]};
            char* adjusted[3] = {l.adjusted_qc[PRES], l.adjusted_qc[TEMP], l.adjusted_qc[PSAL]};
            float* adjusted_values[3] = {l.adjusted[PRES], l.adjusted[TEMP], l.adjusted[PSAL]};
            for (size_t v = 0; v < 3; ++v) {
                if (raw_flags[v]) raw_flags[v][at] = turned(flags, v, i);
                if (adjusted[v]) adjusted[v][at] = p == 0 ? '1' : turned(adjusted_flags, v, i);
                if (adjusted_values[v]) adjusted_values[v][at] = 500.0f + at;
            }
        }
    }
    if (l.row_modes) std::memcpy(l.row_modes, "RRRDDD", 2 * LEVEL_VARIABLE_COUNT);
    if (!merge_chosen_quality(d, choice, quality, 0, 1)) return "not merged";
    std::string pattern;
    for (size_t p = 0; p < 2; ++p) {
        for (const float* values : {d.levels[PRES].get(), d.levels[TEMP].get(), d.levels[PSAL].get()}) {
            for (size_t i = 0; i < n; ++i) pattern += values[p * n + i] == MISSING_VALUE ? '-' : 'k';
            pattern += ' ';
        }
        pattern += '|';
    }
    if (flags_left != nullptr && l.qc[PRES] != nullptr) flags_left->assign(l.qc[PRES], 2 * n);
    return pattern;
}

// The pattern of one variable whose flags are EVERY_FLAG turned by `by`, for the set.
std::string kept_levels(QcFlagSet kept, size_t by) {
    std::string pattern;
    for (size_t i = 0; i < EVERY_FLAG.size(); ++i)
        pattern += keeps_flag(kept, EVERY_FLAG[(i + by) % EVERY_FLAG.size()]) ? 'k' : '-';
    return pattern + ' ';
}

TEST(QualityMerge, EachValueWhoseFlagIsNotKeptBecomesMissing) {
    const std::string all_kept = std::string(EVERY_FLAG.size(), 'k') + ' ';
    struct Row {
        const char* given;
        QcFlagSet kept;
        const char* pres;  // the PRES pattern, by hand; TEMP and PSAL follow the same rule
    } rows[] = {
        {"good", ARGO_GOOD_FLAGS, "-kk--k--k---"},
        {"1", 1u << 1, "-k----------"},
        {"1,2", 1u << 1 | 1u << 2, "-kk---------"},
        {"5,8", 1u << 5 | 1u << 8, "-----k--k---"},
        {"0,9", 1u << 0 | 1u << 9, "k--------k--"},
    };
    for (const Row& row : rows) {
        QcFlagSet parsed = 0;
        ASSERT_EQ(parse_qc_flags(row.given, parsed), "");
        ASSERT_EQ(parsed, row.kept) << row.given;
        ASSERT_EQ(kept_levels(row.kept, 0), std::string(row.pres) + ' ') << row.given;
        const std::string one = kept_levels(row.kept, 0) + kept_levels(row.kept, 1) + kept_levels(row.kept, 2) + '|';
        // Raw values: profile 2's raw flags are all kept ones. Adjusted: its adjusted
        // flags rule.
        const char kept_flag = row.given == std::string("good") ? '8' : row.given[0];
        std::string flags_left;
        EXPECT_EQ(merged_pattern({.flags = true, .kept = row.kept}, EVERY_FLAG, kept_flag, EVERY_FLAG, &flags_left),
                  one + all_kept + all_kept + all_kept + '|')
            << row.given;
        EXPECT_EQ(flags_left, EVERY_FLAG + std::string(EVERY_FLAG.size(), kept_flag)) << "the flag columns stay";
        EXPECT_EQ(merged_pattern({.adjusted = true, .flags = true, .kept = row.kept}, EVERY_FLAG, kept_flag, EVERY_FLAG,
                                 &flags_left),
                  one + one)
            << row.given;
        EXPECT_EQ(flags_left, EVERY_FLAG + EVERY_FLAG) << "beside adjusted values, their flags";
    }
    // Flags without a set (velmo-csv's plain --qc) hide nothing.
    EXPECT_EQ(merged_pattern({.flags = true}, EVERY_FLAG, ' ', EVERY_FLAG), all_kept + all_kept + all_kept + '|' +
                                                                         all_kept + all_kept + all_kept + '|');
}

// The pane of the level table under the options: a hidden or missing value is "--" in
// its column, never a number; without --adjusted or --qc every value is as stored.
TEST(QualityView, ThePaneMarksHiddenAndMissingValuesOnlyUnderTheOptions) {
    NcFixture files;
    // Profile 3 level 3: PSAL is the raw fill, its flag a blank; profile 1 level 2: PRES
    // flagged 3, TEMP flagged 4.
    const std::string path = write_quality_file(files, "quality.nc", "RAR", NcFormat::Classic);
    struct Row {
        ViewOptions options;
        const char* profile_1_level_2;
        const char* profile_3_level_3;
    } rows[] = {
        {{}, "  20.0  6.000 34.100", "  32.0 13.000 99999."},
        {{.pressure_max = 3000, .pressure_auto = true}, "  20.0  6.000 34.100", "  32.0 13.000 99999."},
        {{.adjusted = true}, "  20.0  6.000 34.100", "  32.0 13.000     --"},
        {{.qc_kept = ARGO_GOOD_FLAGS}, "    --     -- 34.100", "  32.0 13.000     --"},
        {{.qc_kept = 1u << 3 | 1u << 4}, "  20.0  6.000     --", "    --     --     --"},
    };
    for (const Row& row : rows) {
        OpenedWindow window(path, row.options);
        ASSERT_TRUE(window.browsing) << window.standard_error;
        Viewer& v = window.app.viewer;
        ASSERT_EQ(select_row(v, 1), BrowseResult::Changed);
        const std::string first = v.texts.level_text;
        ASSERT_EQ(select_row(v, 3), BrowseResult::Changed);
        const std::string third = v.texts.level_text;
        // After the caption's two lines, one line per level.
        auto line = [](const std::string& text, size_t n) {
            size_t start = 0;
            for (size_t i = 0; i < n + 2 && start != std::string::npos; ++i) start = text.find('\n', start) + 1;
            return text.substr(start, text.find('\n', start) - start);
        };
        EXPECT_EQ(line(first, 1), row.profile_1_level_2) << main_window_title(row.options);
        EXPECT_EQ(line(third, 2), row.profile_3_level_3) << main_window_title(row.options);
        // The saved CSV keeps the fills as the file's.
        const std::string csv = profile_levels_csv(v.dataset, 3);
        EXPECT_EQ(csv.substr(csv.rfind('\n', csv.size() - 2) + 1),
                  row.options.qc_kept == (1u << 3 | 1u << 4) ? "99999.0,99999.000,99999.000\n"
                                                             : "  32.0,13.000,99999.000\n");
    }
}

}  // namespace
