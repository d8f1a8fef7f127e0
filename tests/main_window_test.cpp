#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tests/window_fixture.h"
#include "tests/scripted_services.h"
#include "ui/app.h"
#include "ui/menu.h"

namespace {

BoxRecord error_box(const std::string& text) {
    return {false, text, "Velmo: エラー", BoxIcon::Error, BoxButtons::Ok};
}

bool holds_arrays(const ProfileDataset& d) {
    return d.profiles.year && d.profiles.month && d.profiles.day && d.profiles.platform &&
           d.profiles.latitude && d.profiles.longitude && d.levels.pres && d.levels.temp &&
           d.levels.psal;
}
bool holds_no_array(const ProfileDataset& d) {
    return !d.profiles.year && !d.profiles.month && !d.profiles.day && !d.profiles.platform &&
           !d.profiles.latitude && !d.profiles.longitude && !d.levels.pres && !d.levels.temp &&
           !d.levels.psal;
}

bool logged(const ScriptedServices& s, const std::string& call) {
    return std::find(s.log.begin(), s.log.end(), call) != s.log.end();
}

// A run of run_main_window that records what the App held when the window was closed.
struct WindowRun {
    ScriptedServices services;
    int exit_code = -1;
    bool closed_holding_arrays = false;
    bool closed_holding_no_array = false;
    bool closed_released = false;
    std::optional<std::string> given_path;  // as from the command line

    void go() {
        services.before_close = [this] {
            App* app = running_app();
            ASSERT_NE(app, nullptr);
            closed_holding_arrays = holds_arrays(app->viewer.dataset);
            closed_holding_no_array = holds_no_array(app->viewer.dataset);
            closed_released = app->released;
        };
        exit_code = run_main_window(services, given_path);
    }
};

TEST(MainWindowSpec, CaptionSizeAndPlacement) {
    struct Placement {
        int screen_w, screen_h, x, y;
    };
    for (const Placement& p : std::vector<Placement>{
             {1024, 768, 112, 79}, {800, 600, 0, -5}, {799, 600, 0, -5}, {798, 610, -1, 0},
             {1920, 1080, 560, 235}}) {
        SCOPED_TRACE(std::to_string(p.screen_w) + "x" + std::to_string(p.screen_h));
        EXPECT_EQ(main_window_spec(p.screen_w, p.screen_h),
                  (WindowSpec{"Velmo: メインウィンドウ: プロファイル一覧と水温・塩分データ", p.x, p.y,
                              800, 635}));
    }
}

TEST(MainWindow, AWindowThatCannotBeMadeEndsWithItsBox) {
    WindowRun run;
    run.services.refuse_window = true;
    run.go();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.services.boxes, (std::vector<BoxRecord>{error_box("ウィンドウを作成できませんでした")}));
    EXPECT_TRUE(run.services.dialogs.empty());
    EXPECT_FALSE(logged(run.services, "loop"));
}

std::string confirmation_text(const std::string& path, int n_prof) {
    return "ファイル名: " + path + "\nプロファイル数は " + std::to_string(n_prof) +
           " です\n\nこのファイルを開きますか?\n";
}

// The exits of the open sequence that end the window before any confirmation.
struct OpenExit {
    const char* name;
    std::function<std::optional<std::string>(NcFixture&)> file;  // nothing: the dialog is cancelled
    std::optional<std::string> box_text;
};

std::string dims_only(NcFixture& f, std::optional<size_t> n_prof, std::optional<size_t> n_levels) {
    if (n_prof) f.dim("N_PROF", *n_prof);
    if (n_levels) f.dim("N_LEVELS", *n_levels);
    return f.write("dims.nc");
}

const std::vector<OpenExit> OPEN_EXITS = {
    {"dialog_cancelled", [](NcFixture&) { return std::nullopt; }, std::nullopt},
    {"not_netcdf", [](NcFixture& f) { return f.plain_file("text.nc", "just some text\n"); },
     "ファイルを開けませんでした"},
    {"no_n_prof", [](NcFixture& f) { return dims_only(f, std::nullopt, 4); },
     "そのファイルは, このアプリケーションでは読めません"},
    {"no_n_levels", [](NcFixture& f) { return dims_only(f, 4, std::nullopt); },
     "そのファイルは, このアプリケーションでは読めません"},
    {"too_many_profiles", [](NcFixture& f) { return dims_only(f, 10000, 5); },
     "プロファイルの数が多すぎます\nプロファイル数の上限は 9999 です"},
    {"too_many_of_both", [](NcFixture& f) { return dims_only(f, 10000, 2000); },
     "プロファイルの数が多すぎます\nプロファイル数の上限は 9999 です"},
    {"too_many_levels", [](NcFixture& f) { return dims_only(f, 5, 2000); },
     "観測層の数が多すぎます\n観測層数の上限は 1999 です"},
    {"headers_unreadable",
     [](NcFixture& f) {
         add_argo(f, {});
         f.drop_var("JULD");
         return f.write("no_juld.nc");
     },
     "そのファイルは, このアプリケーションでは読めません"},
};

void PrintTo(const OpenExit& exit, std::ostream* os) { *os << exit.name; }

class OpenSequenceExit : public testing::TestWithParam<OpenExit> {};

TEST_P(OpenSequenceExit, ShowsItsBoxWithoutOwnerAndEndsWithStatus1) {
    NcFixture files;
    WindowRun run;
    run.services.dialog_answers.push_back(GetParam().file(files));
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    std::vector<BoxRecord> expected_boxes;
    if (GetParam().box_text) expected_boxes.push_back(error_box(*GetParam().box_text));
    EXPECT_EQ(run.services.boxes, expected_boxes);
    EXPECT_TRUE(run.closed_holding_no_array);
    EXPECT_TRUE(run.services.buttons.empty());
    // Menu first, then the dialog, the box if any, and the default close ending the loop.
    std::vector<std::string> expected_log = {"create_window", "attach_menu", "open_dialog"};
    if (GetParam().box_text) expected_log.push_back("box");
    expected_log.insert(expected_log.end(), {"close", "loop_end 0"});
    EXPECT_EQ(run.services.log, expected_log);
}

// A path from the command line goes where the dialog's answer would: the same boxes and
// exit status, with no dialog.
TEST_P(OpenSequenceExit, AGivenPathSkipsOnlyTheDialog) {
    NcFixture files;
    const std::optional<std::string> file = GetParam().file(files);
    if (!file) GTEST_SKIP() << "a cancelled dialog has no path to give";
    WindowRun run;
    run.given_path = file;
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    ASSERT_TRUE(GetParam().box_text);
    EXPECT_EQ(run.services.boxes, std::vector<BoxRecord>{error_box(*GetParam().box_text)});
    EXPECT_TRUE(run.services.dialogs.empty());
    EXPECT_TRUE(run.closed_holding_no_array);
    EXPECT_EQ(run.services.log, (std::vector<std::string>{"create_window", "attach_menu", "box",
                                                          "close", "loop_end 0"}));
}

// The busy cursor covers the load and ends before any box: once per load, none when the
// dialog was cancelled.
TEST_P(OpenSequenceExit, TheBusyCursorCoversOnlyTheLoad) {
    NcFixture files;
    WindowRun run;
    const std::optional<std::string> file = GetParam().file(files);
    run.services.dialog_answers.push_back(file);
    run.go();
    EXPECT_EQ(run.services.busy_calls, file ? 1 : 0);
    EXPECT_EQ(run.services.busy_depth, 0);
    EXPECT_FALSE(run.services.busy_unbalanced);
    EXPECT_EQ(run.services.modals_while_busy, 0);
}

INSTANTIATE_TEST_SUITE_P(Exits, OpenSequenceExit, testing::ValuesIn(OPEN_EXITS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenSequence, AGivenFileIsConfirmedAndShownAsIfChosen) {
    NcFixture files;
    WindowRun run;
    run.given_path = write_argo(files, "given.nc", argo_sizes(4, 3));
    run.services.box_answers.push_back(ANSWER_OK);
    run.services.loop_script.push_back([&](WindowEvents&) { run.services.close_main_window(); });
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.services.dialogs.empty());
    ASSERT_EQ(run.services.boxes.size(), 1u);
    EXPECT_EQ(run.services.boxes[0].text, confirmation_text(*run.given_path, 4));
    EXPECT_TRUE(logged(run.services, "show"));
}

// The first selection reads every profile's levels: under the busy cursor, which is gone
// again afterwards, also when the read fails.
TEST(OpenSequence, TheFirstSelectionReadsUnderTheBusyCursor) {
    for (const bool file_removed : {false, true}) {
        SCOPED_TRACE(file_removed ? "read fails" : "read succeeds");
        NcFixture files;
        WindowRun run;
        const std::string path = write_argo(files, "levels.nc", argo_sizes(5, 4));
        run.services.dialog_answers.push_back(path);
        run.services.box_answers = {ANSWER_OK, ANSWER_OK};
        std::vector<int> selected_at_busy;  // the selection as the cursor changes
        run.services.loop_script.push_back([&](WindowEvents& events) {
            if (file_removed) std::filesystem::remove(path);
            run.services.clear_records();
            run.services.on_busy = [&](bool) {
                selected_at_busy.push_back(running_app()->viewer.state.selected);
            };
            events.on_command(2);
            EXPECT_EQ(run.services.busy_calls, 1);
            EXPECT_EQ(run.services.busy_depth, 0);
            EXPECT_FALSE(run.services.busy_unbalanced);
            EXPECT_EQ(selected_at_busy,
                      (file_removed ? std::vector<int>{0, 0} : std::vector<int>{0, 2}));
            events.on_command(ID_MENU_PLOT_MODE);  // reads nothing
            EXPECT_EQ(run.services.busy_calls, 1);
            run.services.on_busy = nullptr;
        });
        run.services.loop_script.push_back([&](WindowEvents&) { run.services.close_main_window(); });
        run.go();
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(selected_at_busy.size(), 2u);
    }
}

TEST(OpenSequence, AsksForAnExistingNetcdfFile) {
    WindowRun run;
    run.services.dialog_answers.push_back(std::nullopt);
    run.go();
    FileDialogSettings expected;
    expected.title = "Velmo: 開くファイルを選んでください";
    expected.filters = {{"NetCDF (*.nc)", "*.nc"}, {"All files (*.*)", "*.*"}};
    expected.default_suffix = "nc";
    expected.must_exist = true;
    EXPECT_EQ(run.services.dialogs, (std::vector<DialogRecord>{{DialogKind::Open, expected}}));
}

TEST(OpenSequence, DecliningTheConfirmationReleasesTheArrays) {
    NcFixture files;
    const std::string path = write_argo(files, "three.nc", {});
    WindowRun run;
    run.services.dialog_answers.push_back(path);
    run.services.box_answers.push_back(ANSWER_CANCEL);
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.services.boxes,
              (std::vector<BoxRecord>{{true, confirmation_text(path, 3), "Velmo: ファイルを調べました",
                                       BoxIcon::Question, BoxButtons::OkCancel}}));
    EXPECT_TRUE(run.closed_released);
    EXPECT_TRUE(run.closed_holding_no_array);
    EXPECT_FALSE(run.services.buttons.empty()) << "the buttons are made before the question";
    EXPECT_FALSE(logged(run.services, "show"));
    EXPECT_FALSE(logged(run.services, "loop"));
}

TEST(OpenSequence, OkShowsTheWindowAndTheTitleBarCloseEndsWith0) {
    NcFixture files;
    const std::string path = write_argo(files, "seven.nc", argo_sizes(7, 40));
    WindowRun run;
    run.services.dialog_answers.push_back(path);
    run.services.box_answers.push_back(ANSWER_OK);
    bool checked = false;
    run.services.loop_script.push_back([&](WindowEvents&) {
        App* app = running_app();
        ASSERT_NE(app, nullptr);
        EXPECT_TRUE(run.services.window_shown);
        EXPECT_TRUE(holds_arrays(app->viewer.dataset));
        EXPECT_EQ(app->viewer.state.list_last, 7);
        EXPECT_EQ(app->viewer.state.selected, 0);
        EXPECT_EQ(app->controls.select_buttons.size(), 7u);
        EXPECT_TRUE(app->controls.level_page_back_button);
        EXPECT_TRUE(app->menu_attached);
        checked = true;
    });
    run.services.loop_script.push_back([&](WindowEvents&) { run.services.close_main_window(); });
    run.go();

    EXPECT_TRUE(checked);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.services.window_spec, main_window_spec(1024, 768));
    ASSERT_EQ(run.services.boxes.size(), 1u);
    EXPECT_EQ(run.services.boxes[0].text, confirmation_text(path, 7));
    EXPECT_EQ(running_app(), nullptr);
    std::vector<std::string> expected_log = {"create_window", "attach_menu", "open_dialog"};
    expected_log.insert(expected_log.end(), 9 + 7, "button");  // 9 fixed, 7 rows
    expected_log.insert(expected_log.end(), {"box", "show", "loop", "close", "loop_end 0"});
    EXPECT_EQ(run.services.log, expected_log);
}

TEST(OpenSequence, OkThenCtrlQAndOkEndsWith0AfterReleasing) {
    NcFixture files;
    WindowRun run;
    run.services.dialog_answers.push_back(write_argo(files, "three.nc", {}));
    run.services.box_answers = {ANSWER_OK, ANSWER_OK};
    run.services.loop_script.push_back(
        [](WindowEvents& events) { events.on_key(KEY_Q, {.ctrl = true}); });
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.closed_released);
    EXPECT_TRUE(run.closed_holding_no_array);
    EXPECT_EQ(run.services.menu_destroys, 1);
    EXPECT_EQ(run.services.boxes.size(), 2u);
}

// Alt+Right and Ctrl+Alt+Q arrive as key events but neither select nor quit; the same
// keys without Alt do.
TEST(OpenSequence, KeysWithAltHeldDoNothing) {
    NcFixture files;
    WindowRun run;
    run.services.dialog_answers.push_back(write_argo(files, "three.nc", {}));
    run.services.box_answers = {ANSWER_OK, ANSWER_OK};
    std::vector<int32_t> selected;
    std::vector<int> repaints;
    auto note = [&](WindowEvents&) {
        selected.push_back(running_app()->viewer.state.selected);
        repaints.push_back(run.services.repaints);
    };
    using Step = std::function<void(WindowEvents&)>;
    for (const Step& step : std::vector<Step>{
             [](WindowEvents& e) { e.on_command(1); }, note,
             [](WindowEvents& e) { e.on_key(KEY_RIGHT, {.alt = true}); },
             [](WindowEvents& e) { e.on_key(KEY_Q, {.ctrl = true, .alt = true}); }, note,
             [](WindowEvents& e) { e.on_key(KEY_RIGHT, {}); }, note,
             [](WindowEvents& e) { e.on_key(KEY_Q, {.ctrl = true}); }})
        run.services.loop_script.push_back(step);
    run.go();
    EXPECT_EQ(selected, (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(repaints, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.services.boxes.size(), 2u) << "the confirmation and one quit box";
}

TEST(Menu, ThreeDropDownsWithTheirIds) {
    const std::vector<MenuDropDown> expected = {
        {"ファイル(&F)",
         {{"プロファイル一覧を保存(&S)", 102}, {"プロファイルを保存(&P)", 103}, {"終了(&X)", 104}}},
        {"表示(&V)", {{"WMO番号/年月日(&L)", 105}, {"鉛直分布/T-Sダイヤグラム(&G)", 106}}},
        {"ヘルプ(&H)", {{"ヴァージョン情報(&V)", 109}}},
    };
    EXPECT_EQ(main_menu(), expected);
}

}  // namespace
