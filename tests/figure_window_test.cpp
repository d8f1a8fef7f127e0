/*
 * Drives the viewer with scripted services and checks the figure window that follows the main
 * window's selection. A WindowFixture opens a file whose values come from formulas, commands and
 * keys go in through the dispatch functions, and the services record each figure, caption and
 * call. Curves are read back from pixels through their axes, so the tests compare physical values
 * and not screen positions. In most tests a menu command opens the window and resize_figure then
 * reports its size; no figure is drawn before that report. Later checks in a test depend on the
 * selection, window size and log left by earlier steps.
 */
#include "ui/figure_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_text.h"
#include "tests/window_fixture.h"
#include "text/encoding.h"
#include "text/texts.h"
#include "ui/dispatch.h"
#include "ui/main_window.h"
#include "ui/menu.h"

// Under the leak checker: fontconfig and Pango keep their caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    // Holds one leak:pattern per line. LeakSanitizer matches each as a substring against the
    // function, source and module names in the allocation's stack, so version suffixes on library
    // files need no entry.
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
// Stops the sanitizer from listing the suppressions it matched when the process exits.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// Four profiles of five levels, each profile's temperatures and platform its own.
constexpr size_t PROFILES = 4, LEVELS = 5;
// Pressures are 5, 105, 205, 305 and 405 dbar in every profile, so a curve is told apart by its
// temperatures or salinities alone.
float pres_at(size_t, size_t l) { return 100.0f * static_cast<float>(l) + 5.0f; }
// Profiles step by 5 and levels by 1, so the ranges never overlap: index 0 gives 10 down to 6,
// index 1 gives 15 down to 11. With more than five levels, two profiles would share values and a
// wrong curve could partly match.
float temp_at(size_t p, size_t l) { return 10.0f + 5.0f * static_cast<float>(p) - static_cast<float>(l); }
// Salinity rises 0.1 per level and 0.01 per profile: index 1, level 2 gives 34.21. A check must
// therefore use a tolerance below 0.01 to tell neighbouring profiles apart.
float psal_at(size_t p, size_t l) { return 34.0f + 0.1f * static_cast<float>(l) + 0.01f * static_cast<float>(p); }

// Fills the arrays profile by profile, all levels of one before the next. Platforms run from
// 6900001 to 6900004, so the last digit is the 1-based profile number that the title checks look
// for.
ArgoContents distinct_profiles() {
    ArgoContents contents = argo_sizes(PROFILES, LEVELS);
    for (size_t p = 0; p < PROFILES; ++p) {
        contents.platform.push_back("690000" + std::to_string(p + 1));
        for (size_t l = 0; l < LEVELS; ++l) {
            contents.pres.push_back(pres_at(p, l));
            contents.temp.push_back(temp_at(p, l));
            contents.psal.push_back(psal_at(p, l));
        }
    }
    return contents;
}

// The pointer refers into `figure` and is good only while that figure lives. It is null when no
// axis carries the name, which callers check before use.
const FigureAxis* axis_of(const Figure& figure, const std::string& variable) {
    for (const FigureAxis& axis : figure.axes)
        if (axis.variable == variable) return &axis;
    return nullptr;
}

// Inverts the axis's linear scale: with from 100, to 300 and ticks 0 to 20, pixel 150 gives 50 /
// 200 * 20 = 5. An axis that runs backwards works too, since both pixel differences then change
// sign. The two ends must differ, or the division is by zero.
double value_at(const FigureAxis& axis, double pixel) {
    return axis.ticks.minimum + (pixel - axis.from) / (axis.to - axis.from) * (axis.ticks.maximum - axis.ticks.minimum);
}

// The values along the figure's curve in `variable`'s colour against pressure, read back
// from its pixels.
std::vector<std::pair<double, double>> curve_of(const Figure& figure, const std::string& variable) {
    std::vector<std::pair<double, double>> values;
    const FigureAxis* x = axis_of(figure, variable);
    const FigureAxis* y = axis_of(figure, "PRES");
    // A missing axis gives an empty result, the same as a figure without a curve, so a test that
    // expects no curve has to check the axis separately.
    if (x == nullptr || y == nullptr) return values;
    // Paths are matched by the axis's colour and their points joined in drawing order. A second
    // path in that colour would add its points here and show up as a wrong size in the callers.
    for (const FigurePath& path : figure.data)
        if (path.colour == x->colour)
            for (const FigurePoint& point : path.points) values.emplace_back(value_at(*y, point.y), value_at(*x, point.x));
    return values;
}

// The curve of profile `p` (0-based) as the file holds it.
std::vector<std::pair<double, double>> temperatures_of(size_t p) {
    std::vector<std::pair<double, double>> values;
    for (size_t l = 0; l < LEVELS; ++l) values.emplace_back(pres_at(p, l), temp_at(p, l));
    return values;
}

// Takes the 0-based profile, one less than the number the window shows. A failed size check leaves
// this helper before the indexing below, but the calling test goes on.
void expect_curve(const Figure& figure, size_t p, const char* what) {
    const auto drawn = curve_of(figure, "TEMP");
    const auto expected = temperatures_of(p);
    ASSERT_EQ(drawn.size(), expected.size()) << what;
    for (size_t i = 0; i < drawn.size(); ++i) {
        // The expected pressures and temperatures are whole numbers that float holds exactly, so
        // the tolerance only has to cover the way to pixels and back.
        EXPECT_NEAR(drawn[i].first, expected[i].first, 1e-6) << what << ", level " << i;
        EXPECT_NEAR(drawn[i].second, expected[i].second, 1e-6) << what << ", level " << i;
    }
}

// Counts drawings since the log was last cleared, so tests compare it before and after a step. The
// cast lets it be compared with plain int counts.
int shows(const ScriptedServices& s) { return static_cast<int>(std::count(s.log.begin(), s.log.end(), "show_figure")); }

// Works on its own copy of the log and drops calls by suffix, which covers open_figure,
// show_figure and close_figure. A main window call with the same ending would be dropped as well.
std::vector<std::string> without_figure_calls(std::vector<std::string> log) {
    std::erase_if(log, [](const std::string& call) { return call.ends_with("_figure"); });
    return log;
}

// Compares whole menus, so a changed text, id or order of items fails here. as_cp932 turns the
// literals into the code page the menu texts are held in.
TEST(FigureWindowMenu, TheKindsEndTheViewMenuAfterASeparatorAndTheOtherItemsStay) {
    const std::vector<MenuDropDown>& menu = main_menu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0], (MenuDropDown{as_cp932("ファイル(&F)"),
                                     {{as_cp932("プロファイル一覧を保存(&S)"), ID_MENU_SAVE_LIST},
                                      {as_cp932("プロファイルを保存(&P)"), ID_MENU_SAVE_PROFILE},
                                      {as_cp932("終了(&X)"), ID_MENU_QUIT}}}));
    EXPECT_EQ(menu[2], (MenuDropDown{as_cp932("ヘルプ(&H)"), {{as_cp932("ヴァージョン情報(&V)"), ID_MENU_ABOUT}}}));
    const MenuDropDown& view = menu[1];
    EXPECT_EQ(view.text, as_cp932("表示(&V)"));
    const std::vector<MenuItem> expected = {{as_cp932("WMO番号/年月日(&L)"), ID_MENU_LIST_MODE},
                                            {as_cp932("鉛直分布/T-Sダイヤグラム(&G)"), ID_MENU_PLOT_MODE},
                                            {"", MENU_SEPARATOR},
                                            {as_cp932("プロファイル図(&P)"), ID_MENU_PROFILE_FIGURE},
                                            {as_cp932("T-S図(&T)"), ID_MENU_TS_FIGURE},
                                            {as_cp932("断面図(&S)"), ID_MENU_SECTION_FIGURE},
                                            {as_cp932("地図(&M)"), ID_MENU_MAP_FIGURE}};
    EXPECT_EQ(view.items, expected);
    // One item per kind, each naming its kind, no id shared with another item.
    ASSERT_EQ(figure_window_kinds().size(), view.items.size() - 3);
    // The separator's id goes into the list too, so a second separator anywhere in the menus would
    // count as a shared id.
    std::vector<int> ids;
    for (const MenuDropDown& drop_down : menu)
        for (const MenuItem& item : drop_down.items) ids.push_back(item.id);
    // adjacent_find sees only neighbours, so equal ids must first be sorted next to each other.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two items share an id";
    for (const FigureWindowKind& kind : figure_window_kinds()) {
        // Compares addresses, not contents: the lookup has to return the entry of the table
        // itself, and the table has to stay in place between calls.
        EXPECT_EQ(figure_window_kind(kind.menu_id), &kind);
        EXPECT_GE(kind.width, FIGURE_SIZE_LEAST);
        EXPECT_GE(kind.height, FIGURE_SIZE_LEAST);
    }
    // An id from the same menu that opens no figure must give null, so a caller can tell figure
    // commands from the others.
    EXPECT_EQ(figure_window_kind(ID_MENU_PLOT_MODE), nullptr);
}

// The pressure axis is the main window's: its fixed bottom, or scaled to the data while
// an automatic one is not yet decided.
TEST(FigureWindowOptions, ThePressureAxisIsTheMainWindows) {
    // The third row keeps 1000 in pressure_max while the axis is automatic and still expects 0:
    // the stored number must not be used until the automatic one is decided.
    const struct Row {
        bool automatic;
        int32_t pressure_max, expected;
    } rows[] = {{false, DEFAULT_PRESSURE_MAX, DEFAULT_PRESSURE_MAX}, {false, 3000, 3000}, {true, 1000, 0}};
    for (const Row& row : rows) {
        Viewer viewer;
        viewer.options.pressure_auto = row.automatic;
        viewer.options.pressure_max = row.pressure_max;
        // Entry 1 is the T-S kind, and the width and height differ, so a wrong kind or swapped
        // sizes would fail below.
        const FigureOptions options = figure_window_options(viewer, figure_window_kinds()[1], 300, 200);
        EXPECT_EQ(options.pressure_max, row.expected) << row.pressure_max;
        EXPECT_EQ(options.kind, FigureKind::Ts);
        EXPECT_EQ(options.width, 300);
        EXPECT_EQ(options.height, 200);
    }
}

class FigureWindow : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an open file
    // with four profiles.
    void SetUp() override { ASSERT_TRUE(window.open(distinct_profiles())); }
    // Needs at least one drawn figure, since back() on an empty container is undefined. It gives
    // the newest figure at the time of the call, so the tests call it again after each step.
    const Figure& last() const { return window.services.figures.back(); }
    // Must stay declared before the two references below, which bind to its members in declaration
    // order.
    WindowFixture window;
    ScriptedServices& services = window.services;
    App& app = window.app;
};

// The window opens from its item, draws once it reports its size, and then each time
// the selection, its size or its kind changes, and only then.
TEST_F(FigureWindow, FollowsTheSelection) {
    dispatch_command(app, ID_MENU_PROFILE_FIGURE);
    EXPECT_TRUE(services.figure_open);
    EXPECT_EQ(services.figure_caption, as_cp932("Velmo: プロファイル図"));
    EXPECT_EQ(services.figure_opened_width, figure_window_kinds()[0].width);
    EXPECT_EQ(shows(services), 0) << "drawn before its size is known";
    EXPECT_EQ(services.repaints, 0) << "the main window is left as it was";

    ASSERT_TRUE(services.resize_figure(500, 600, 1));
    ASSERT_EQ(shows(services), 1);
    ASSERT_EQ(last().texts.size(), 1u) << "nothing selected: a line asking for a profile";
    EXPECT_EQ(last().texts[0].text, "一覧からプロファイルを選ぶと, ここに図が表示されます");
    EXPECT_EQ(services.figure_pixels.width, 500);
    EXPECT_EQ(services.figure_pixels.height, 600);

    const struct Step {
        const char* what;
        std::function<void()> act;
        int32_t shown;  // 0: no new figure
    } steps[] = {
        {"row 2 selected", [&] { dispatch_command(app, 2); }, 2},
        {"the next profile by key", [&] { dispatch_key(app, Key::Right, {}); }, 3},
        {"the list moved: the selection stays", [&] { dispatch_key(app, Key::Down, {.ctrl = true}); }, 0},
        {"the levels moved: the selection stays", [&] { dispatch_key(app, Key::Down, {}); }, 0},
        {"the plot's mode: the selection stays", [&] { dispatch_command(app, ID_MENU_PLOT_MODE); }, 0},
        {"the previous profile by key", [&] { dispatch_key(app, Key::Left, {}); }, 2},
        {"row 4 selected", [&] { dispatch_command(app, 4); }, 4},
    };
    // The steps run as one chain, each from the selection the previous one left: 2, then 3 by
    // Right, unchanged for three steps, 2 by Left, then 4. Reordering them changes the expected
    // numbers, and the checks after the loop need profile 4 selected.
    for (const Step& step : steps) {
        const int before = shows(services);
        step.act();
        if (step.shown == 0) {
            EXPECT_EQ(shows(services), before) << step.what;
            continue;
        }
        // Exactly one more drawing is allowed, so a step that draws twice fails as well. It is
        // fatal because the checks below read the newest figure, which would otherwise belong to
        // the step before.
        ASSERT_EQ(shows(services), before + 1) << step.what;
        EXPECT_EQ(app.figure_window.shown, step.shown) << step.what;
        EXPECT_EQ(app.viewer.state.selected, step.shown) << step.what;
        EXPECT_EQ(services.figure_caption, as_cp932("Velmo: プロファイル図: プロファイル ") + std::to_string(step.shown))
            << step.what;
        EXPECT_TRUE(last().title.starts_with("WMO 690000" + std::to_string(step.shown))) << step.what << ": " << last().title;
        // Row 2 has index 1, so the curve must read 15 down to 11 degrees.
        expect_curve(last(), static_cast<size_t>(step.shown - 1), step.what);
    }

    // A resize at another scale: laid out at the new size, drawn at twice the pixels.
    ASSERT_TRUE(services.resize_figure(700, 450, 2));
    EXPECT_EQ(last().width, 700);
    EXPECT_EQ(last().height, 450);
    EXPECT_EQ(services.figure_pixels.width, 1400);
    EXPECT_EQ(services.figure_pixels.height, 900);
    expect_curve(last(), 3, "resized");

    // The other kind in the same window.
    const int opens = static_cast<int>(std::count(services.log.begin(), services.log.end(), "open_figure"));
    dispatch_command(app, ID_MENU_TS_FIGURE);
    // An unchanged count of open_figure shows that the second kind reuses the open window.
    EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "open_figure"), opens) << "one window";
    EXPECT_EQ(services.figure_caption, as_cp932("Velmo: T-S図: プロファイル 4"));
    ASSERT_NE(axis_of(last(), "PSAL"), nullptr);
    ASSERT_NE(axis_of(last(), "THETA"), nullptr);
    EXPECT_EQ(last().width, 700) << "at the window's size";
}

// Searches the title first and then the texts. It matches a substring, so "プロファイル 1" would also be
// found in "プロファイル 12"; with four profiles the number is unambiguous.
bool names_profile(const Figure& figure, int32_t profile) {
    const std::string name = "プロファイル " + std::to_string(profile);
    if (figure.title.find(name) != std::string::npos) return true;
    return std::any_of(figure.texts.begin(), figure.texts.end(),
                       [&](const FigureText& text) { return text.text.find(name) != std::string::npos; });
}

// Each kind of the menu shows the selected profile, the section and the map marking it
// among all of them, and follows the next selection.
TEST_F(FigureWindow, EveryKindShowsTheSelectedProfile) {
    dispatch_command(app, 2);
    bool opened = false;
    for (const FigureWindowKind& kind : figure_window_kinds()) {
        const std::string caption = kind.caption;
        const int busy_before = services.busy_calls;
        dispatch_command(app, kind.menu_id);
        // Under the busy cursor only while a figure of every profile converts the arrays.
        const bool every = kind.kind == FigureKind::Section || kind.kind == FigureKind::Map;
        // Skipped for the first kind, whose window is just being opened and has no size to draw at
        // yet.
        if (opened) {
            EXPECT_EQ(services.busy_calls - busy_before, every ? 1 : 0) << cp932_to_utf8(caption);
        }
        // Each start of the busy cursor must have been matched by its end once the command
        // returns.
        EXPECT_EQ(services.busy_depth, 0);
        if (!opened) {
            ASSERT_TRUE(services.resize_figure(640, 480, 1));
            opened = true;
        }
        // Profile 2 is already selected and drawn when the loop starts; only the second pass
        // issues a command.
        for (const int32_t profile : {2, 3}) {
            if (profile == 3) {
                const int busy_before_next = services.busy_calls;
                dispatch_command(app, 3);
                EXPECT_EQ(services.busy_calls, busy_before_next) << "converted once";
            }
            SCOPED_TRACE(cp932_to_utf8(caption) + ", profile " + std::to_string(profile));
            EXPECT_EQ(services.figure_caption, caption + as_cp932(": プロファイル ") + std::to_string(profile));
            EXPECT_TRUE(last().title.starts_with("WMO 690000" + std::to_string(profile))) << last().title;
            EXPECT_EQ(last().width, 640);
            switch (kind.kind) {
                case FigureKind::Profile: expect_curve(last(), static_cast<size_t>(profile - 1), "its curve"); break;
                case FigureKind::Ts: {
                    // The selected curve is drawn last, over the isopycnals.
                    const FigureAxis* salinity = axis_of(last(), "PSAL");
                    ASSERT_NE(salinity, nullptr);
                    ASSERT_FALSE(last().data.empty());
                    const FigurePath& curve = last().data.back();
                    ASSERT_EQ(curve.points.size(), LEVELS);
                    for (size_t l = 0; l < LEVELS; ++l)
                        EXPECT_NEAR(value_at(*salinity, curve.points[l].x), psal_at(profile - 1, l), 1e-5) << l;
                    break;
                }
                case FigureKind::Section:
                case FigureKind::Map: EXPECT_TRUE(names_profile(last(), profile)); break;
            }
        }
        // Goes back to profile 2, because the next kind's first pass expects it without selecting
        // it.
        dispatch_command(app, 2);
    }
}

// The values the main window shows are the figure's: with --qc=good profile 1's second
// temperature (flag 4) is hidden, and its first level is left as a dot.
TEST(FigureWindowValues, AreThoseTheOptionsShow) {
    for (const bool good_only : {false, true}) {
        SCOPED_TRACE(good_only ? "--qc=good" : "raw");
        NcFixture files;
        ArgoContents contents = argo_sizes(3, 2);
        contents.pres = {10, 20, 10, 20, 10, 20};
        contents.temp = {20, 19, 18, 17, 16, 15};
        contents.psal = {35, 35, 35, 35, 35, 35};
        add_argo(files, contents);
        add_quality_flags(files);
        const std::string path = files.write("flags.nc");
        ScriptedServices services;
        App app(services);
        // Set before the file is opened, so the filter is in force when the levels are read and
        // shown.
        if (good_only) app.viewer.options.qc_kept = ARGO_GOOD_FLAGS;
        ASSERT_TRUE(services.create_main_window(main_window_placement(1024, 768), app));
        // The answers are queued ahead of the open sequence, which takes the file's path from the
        // first queue and the reply to its box from the second.
        services.dialog_answers.push_back(path);
        services.box_answers.push_back(ANSWER_OK);
        ASSERT_EQ(run_open_sequence(app), OpenOutcome::Continue);
        dispatch_command(app, 1);
        dispatch_command(app, ID_MENU_PROFILE_FIGURE);
        ASSERT_TRUE(services.resize_figure(400, 500, 1));
        const Figure& figure = services.figures.back();
        const auto curve = curve_of(figure, "TEMP");
        if (good_only) {
            // Hiding one of two levels leaves a single point, and a line needs two.
            EXPECT_TRUE(curve.empty()) << "a line through the hidden level";
            const FigureAxis* temp = axis_of(figure, "TEMP");
            // curve_of is also empty when the axis is missing, so this shows that the empty curve
            // above comes from the hidden level.
            ASSERT_NE(temp, nullptr);
            EXPECT_TRUE(std::any_of(figure.markers.begin(), figure.markers.end(),
                                    [&](const FigureMarker& m) { return m.colour == temp->colour; }))
                << "the level left alone is a dot";
        } else {
            ASSERT_EQ(curve.size(), 2u);
            EXPECT_NEAR(curve[1].second, 19, 1e-6);
        }
    }
}

// With --show the profile figure draws the two variables the main window shows, by their
// names; a T-S diagram needs temperature and salinity, so it says so instead.
TEST(FigureWindowShown, DrawsTheShownVariablesAndNoTsWithoutTemperatureAndSalinity) {
    WindowFixture window;
    window.app.viewer.options.shown = {"PSAL", "TEMP"};
    ASSERT_TRUE(window.open(distinct_profiles()));
    ScriptedServices& services = window.services;
    dispatch_command(window.app, 2);
    dispatch_command(window.app, ID_MENU_PROFILE_FIGURE);
    ASSERT_TRUE(services.resize_figure(400, 500, 1));
    const Figure& profile = services.figures.back();
    const auto salinities = curve_of(profile, "PSAL");
    ASSERT_EQ(salinities.size(), LEVELS) << "the first shown variable";
    // Index 1 is profile 2, the row selected above: its salinities start at 34.01.
    for (size_t l = 0; l < LEVELS; ++l) EXPECT_NEAR(salinities[l].second, psal_at(1, l), 1e-5) << l;
    ASSERT_EQ(curve_of(profile, "TEMP").size(), LEVELS) << "the second shown variable";

    dispatch_command(window.app, ID_MENU_TS_FIGURE);
    ASSERT_TRUE(services.resize_figure(400, 400, 1));
    const Figure& ts = services.figures.back();
    EXPECT_TRUE(ts.axes.empty());
    ASSERT_EQ(ts.texts.size(), 1u);
    // Figure texts are UTF-8 while the constant is in CP932, so it is converted before the
    // comparison.
    EXPECT_EQ(ts.texts[0].text, cp932_to_utf8(TS_FIGURE_NEEDS_TEMP_PSAL_TEXT));
}

// The same commands with and without the figure window, closed by the user halfway: the
// main window's state, texts and calls are the same, and a closed window is not drawn.
TEST_F(FigureWindow, ClosingItLeavesTheMainWindowAsWithoutIt) {
    WindowFixture plain;
    ASSERT_TRUE(plain.open(distinct_profiles()));
    const std::vector<std::function<void(App&)>> commands = {
        [](App& a) { dispatch_command(a, 3); },
        [](App& a) { dispatch_key(a, Key::Right, {}); },
        [](App& a) { dispatch_key(a, Key::Down, {}); },
        [](App& a) { dispatch_command(a, ID_MENU_LIST_MODE); },
    };
    dispatch_command(app, ID_MENU_TS_FIGURE);
    ASSERT_TRUE(services.resize_figure(400, 400, 1));
    // Clears both records after the window has opened and drawn its first figure; otherwise that
    // drawing would be counted with the two selections below.
    services.clear_records();
    plain.services.clear_records();
    for (size_t i = 0; i < commands.size(); ++i) {
        // The first two commands, selecting profile 3 and then 4, run with the window open, the
        // last two after its closing. The plain window gets the same commands throughout.
        if (i == 2) {
            services.figure_events->on_figure_closed();
            services.figure_open = false;  // as the window system would, after its report
        }
        commands[i](app);
        commands[i](plain.app);
    }
    EXPECT_EQ(app.figure_window, FigureWindowState{});
    EXPECT_EQ(shows(services), 2) << "two selections while it was open";
    EXPECT_EQ(app.viewer.state, plain.app.viewer.state);
    EXPECT_EQ(app.viewer.texts, plain.app.viewer.texts);
    EXPECT_EQ(app.viewer.options.pressure_max, plain.app.viewer.options.pressure_max);
    // Only the first log is filtered: the plain window never opened a figure, so a figure call in
    // its log is a difference that must show.
    EXPECT_EQ(without_figure_calls(services.log), plain.services.log);
    EXPECT_EQ(services.repaints, plain.services.repaints);
    EXPECT_EQ(services.titles, plain.services.titles);
}

// Quitting closes the figure window before the arrays it was drawn from are given back.
TEST_F(FigureWindow, QuittingClosesItFirst) {
    dispatch_command(app, 1);
    dispatch_command(app, ID_MENU_PROFILE_FIGURE);
    ASSERT_TRUE(services.resize_figure(300, 300, 1));
    // Queued before the key, as the answer to the box that quitting brings up.
    services.box_answers.push_back(ANSWER_OK);
    dispatch_key(app, Key::Q, {.ctrl = true});
    EXPECT_FALSE(services.figure_open);
    // Gives the position of a call's first entry. If close_figure was never logged this is the end
    // of the log, which is less than no other position, so both comparisons below fail.
    const auto at = [&](const char* call) { return std::find(services.log.begin(), services.log.end(), call); };
    EXPECT_LT(at("close_figure"), at("destroy_menu"));
    EXPECT_LT(at("close_figure"), at("close"));
    EXPECT_EQ(services.figure_closes, 1);
}

// The main window's close box ends the figure window with it; a report that comes late
// draws nothing from the given-back arrays.
TEST_F(FigureWindow, TheMainWindowsEndEndsIt) {
    dispatch_command(app, 2);
    dispatch_command(app, ID_MENU_PROFILE_FIGURE);
    // Taken before the main window ends, so that the late report can still be sent to the receiver
    // the figure window had.
    FigureWindowEvents* events = services.figure_events;
    app.on_destroy();
    EXPECT_FALSE(services.figure_open);
    // Set by hand to put the app in the state where its arrays are given back, which the report
    // below must respect.
    app.released = true;
    const int before = shows(services);
    // This is the first size reported in this test, the event that elsewhere brings the first
    // drawing, so an unchanged count means the report was ignored.
    events->on_figure_resize(200, 200, 1);
    EXPECT_EQ(shows(services), before);
}

}  // namespace
