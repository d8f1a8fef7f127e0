/*
 * Runs the main window from creation to exit against scripted services instead of a real desktop,
 * and checks boxes, call order, exit status, release of the arrays and the title. A test queues
 * dialog answers, box answers and loop steps in ScriptedServices, then WindowRun::go calls
 * run_main_window, and a hook notes the App's state just before the window closes. The failure
 * rows instead drive a WindowFixture through run_open_sequence or dispatch_command and read
 * standard error. Answers, hooks and steps must be in place before go, since the whole run happens
 * inside it.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tests/window_fixture.h"
#include "tests/scripted_services.h"
#include "tests/test_text.h"
#include "text/encoding.h"
#include "ui/app.h"
#include "ui/dispatch.h"
#include "ui/menu.h"

namespace {

// The leading false says that the box has no owner window; the confirmation, asked over the main
// window, has true there.
BoxRecord error_box(const std::string& text) {
    return {false, text, as_cp932("Velmo: エラー"), BoxIcon::Error, BoxButtons::Ok};
}

// Not the opposite of holds_no_array: a dataset with some arrays set and some released fails both,
// so a partial load or release cannot pass for either state.
bool holds_arrays(const ProfileDataset& d) {
    return d.profiles.year && d.profiles.month && d.profiles.day && d.profiles.platform &&
           d.profiles.latitude && d.profiles.longitude && d.levels[PRES] && d.levels[TEMP] &&
           d.levels[PSAL];
}
bool holds_no_array(const ProfileDataset& d) {
    return !d.profiles.year && !d.profiles.month && !d.profiles.day && !d.profiles.platform &&
           !d.profiles.latitude && !d.profiles.longitude && !d.levels[PRES] && !d.levels[TEMP] &&
           !d.levels[PSAL];
}

// Matches a whole log entry, so "loop" does not find "loop_end 0".
bool logged(const ScriptedServices& s, const std::string& call) {
    return std::find(s.log.begin(), s.log.end(), call) != s.log.end();
}

// A run of run_main_window that records what the App held when the window was closed.
struct WindowRun {
    ScriptedServices services;
    // Declared after `services`, which it is built on: members are made in this order and
    // destroyed in the reverse one.
    App app{services};
    int exit_code = -1;
    // The flags start false and are set in the close hook alone, so a test expecting one to be
    // true also proves that the window was closed.
    bool closed_holding_arrays = false;
    bool closed_holding_no_array = false;
    bool closed_released = false;
    std::optional<std::string> given_path;  // as from the command line

    void go() {
        // The state has to be taken here, before the close: after run_main_window returns, a test
        // could no longer tell what was released before the window closed. The hook holds `this`,
        // so the WindowRun must stay where it is during the run.
        services.before_close = [this] {
            closed_holding_arrays = holds_arrays(app.viewer.dataset);
            closed_holding_no_array = holds_no_array(app.viewer.dataset);
            closed_released = app.released;
        };
        exit_code = run_main_window(app, given_path);
    }
};

TEST(MainWindowPlacement, CaptionSizeAndPlacement) {
    struct Placement {
        int screen_w, screen_h, x, y;
    };
    // The expected x is (screen_w - 800) / 2 and y is (screen_h - 600) / 2 - 5: for 1024x768 that
    // is 112 and 84 - 5 = 79. Division goes toward zero, so a width of 799 gives 0 and 798 gives
    // -1. A small screen gives negative positions, which are not clamped.
    for (const Placement& p : std::vector<Placement>{
             {1024, 768, 112, 79}, {800, 600, 0, -5}, {799, 600, 0, -5}, {798, 610, -1, 0},
             {1920, 1080, 560, 235}}) {
        SCOPED_TRACE(std::to_string(p.screen_w) + "x" + std::to_string(p.screen_h));
        EXPECT_EQ(main_window_placement(p.screen_w, p.screen_h),
                  (WindowPlacement{as_cp932("Velmo: メインウィンドウ: プロファイル一覧と水温・塩分データ"),
                                   p.x, p.y, 800, 635}));
    }
}

TEST(MainWindow, AWindowThatCannotBeMadeEndsWithItsBox) {
    WindowRun run;
    // With no window there is nothing to own a dialog or end a loop: the run stops at the box with
    // status 1.
    run.services.refuse_window = true;
    run.go();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.services.boxes,
              (std::vector<BoxRecord>{error_box(as_cp932("ウィンドウを作成できませんでした"))}));
    EXPECT_TRUE(run.services.dialogs.empty());
    EXPECT_FALSE(logged(run.services, "loop"));
}

// Only the fixed words are converted to CP932; the path goes in byte for byte as it was given.
std::string confirmation_text(const std::string& path, int n_prof) {
    return as_cp932("ファイル名: ") + path + as_cp932("\nプロファイル数は ") + std::to_string(n_prof) +
           as_cp932(" です\n\nこのファイルを開きますか?\n");
}

// The exits of the open sequence that end the window before any confirmation.
struct OpenExit {
    const char* name;
    std::function<std::optional<std::string>(NcFixture&)> file;  // nothing: the dialog is cancelled
    std::optional<std::string> box_text;
};

// Writes a file with dimensions and no variables; an absent value leaves its dimension out. A
// refusal of such a file for its sizes therefore comes before any variable is needed.
std::string dims_only(NcFixture& f, std::optional<size_t> n_prof, std::optional<size_t> n_levels) {
    if (n_prof) f.dim("N_PROF", *n_prof);
    if (n_levels) f.dim("N_LEVELS", *n_levels);
    return f.write("dims.nc");
}

// The size rows sit one above the limits, 10000 against 9999 and 2000 against 1999. With both too
// large the box names the profiles, so that limit is checked first.
const std::vector<OpenExit> OPEN_EXITS = {
    {"dialog_cancelled", [](NcFixture&) { return std::nullopt; }, std::nullopt},
    {"not_netcdf", [](NcFixture& f) { return f.plain_file("text.nc", "just some text\n"); },
     as_cp932("ファイルを開けませんでした")},
    {"no_n_prof", [](NcFixture& f) { return dims_only(f, std::nullopt, 4); },
     as_cp932("そのファイルは, このアプリケーションでは読めません")},
    {"no_n_levels", [](NcFixture& f) { return dims_only(f, 4, std::nullopt); },
     as_cp932("そのファイルは, このアプリケーションでは読めません")},
    {"too_many_profiles", [](NcFixture& f) { return dims_only(f, 10000, 5); },
     as_cp932("プロファイルの数が多すぎます\nプロファイル数の上限は 9999 です")},
    {"too_many_of_both", [](NcFixture& f) { return dims_only(f, 10000, 2000); },
     as_cp932("プロファイルの数が多すぎます\nプロファイル数の上限は 9999 です")},
    {"too_many_levels", [](NcFixture& f) { return dims_only(f, 5, 2000); },
     as_cp932("観測層の数が多すぎます\n観測層数の上限は 1999 です")},
    {"headers_unreadable",
     [](NcFixture& f) {
         // Starts from a complete file and takes out one variable, so the sizes pass and the load
         // fails at the profile headers.
         add_argo(f, {});
         f.drop_var("JULD");
         return f.write("no_juld.nc");
     },
     as_cp932("そのファイルは, このアプリケーションでは読めません")},
};

// googletest finds this overload by argument lookup and prints the row's name instead of the bytes
// of the struct.
void PrintTo(const OpenExit& exit, std::ostream* os) { *os << exit.name; }

class OpenSequenceExit : public testing::TestWithParam<OpenExit> {};

TEST_P(OpenSequenceExit, ShowsItsBoxWithoutOwnerAndEndsWithStatus1) {
    NcFixture files;
    WindowRun run;
    // An absent path is queued as well: it is the answer of a cancelled dialog.
    run.services.dialog_answers.push_back(GetParam().file(files));
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    std::vector<BoxRecord> expected_boxes;
    // The cancelled dialog has no box text, and then the list of boxes must stay empty.
    if (GetParam().box_text) expected_boxes.push_back(error_box(*GetParam().box_text));
    EXPECT_EQ(run.services.boxes, expected_boxes);
    EXPECT_TRUE(run.closed_holding_no_array);
    // The buttons are made after a successful load, so a refused file leaves none.
    EXPECT_TRUE(run.services.buttons.empty());
    // Menu first, then the dialog, the box if any, and the default close ending the loop.
    std::vector<std::string> expected_log = {"create_window", "attach_menu", "open_dialog"};
    if (GetParam().box_text) expected_log.push_back("box");
    // The loop itself ends with 0 here while run_main_window returns 1: the status of a failed
    // open does not come from the loop.
    expected_log.insert(expected_log.end(), {"close", "loop_end 0"});
    EXPECT_EQ(run.services.log, expected_log);
}

// A path from the command line goes where the dialog's answer would: the same boxes and
// exit status, with no dialog.
TEST_P(OpenSequenceExit, AGivenPathSkipsOnlyTheDialog) {
    NcFixture files;
    const std::optional<std::string> file = GetParam().file(files);
    // Skips before the run, since an absent given_path would mean that the dialog is to be shown.
    if (!file) GTEST_SKIP() << "a cancelled dialog has no path to give";
    WindowRun run;
    run.given_path = file;
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    // Guards the dereference in the next check.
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
    // The cancelled dialog gives 0 because no load starts. Depth 0 at the end and no unbalanced
    // call mean that each begin met its end, on the failing paths too.
    EXPECT_EQ(run.services.busy_calls, file ? 1 : 0);
    EXPECT_EQ(run.services.busy_depth, 0);
    EXPECT_FALSE(run.services.busy_unbalanced);
    EXPECT_EQ(run.services.modals_while_busy, 0);
}

// The names become part of the test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Exits, OpenSequenceExit, testing::ValuesIn(OPEN_EXITS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenSequence, AGivenFileIsConfirmedAndShownAsIfChosen) {
    NcFixture files;
    WindowRun run;
    run.given_path = write_argo(files, "given.nc", argo_sizes(4, 3));
    run.services.box_answers.push_back(ANSWER_OK);
    // A loop step runs once the window is shown. Closing it there ends the loop with 0, and that
    // becomes the exit status.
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
        // The first answer confirms the file; the second is there for the box that the failed read
        // brings up.
        run.services.box_answers = {ANSWER_OK, ANSWER_OK};
        std::vector<int> selected_at_busy;  // the selection as the cursor changes
        run.services.loop_script.push_back([&](WindowEvents& events) {
            // The headers are read by now, but the levels are not: the first selection goes back
            // to the file by its path and finds it gone.
            if (file_removed) std::filesystem::remove(path);
            // Drops the busy call of the opening load, so that the count of 1 below is the
            // selection's own.
            run.services.clear_records();
            // Called both as the cursor comes on and as it goes off, so one read leaves two
            // entries.
            run.services.on_busy = [&](bool) {
                selected_at_busy.push_back(run.app.viewer.state.selected);
            };
            events.on_command(2);
            EXPECT_EQ(run.services.busy_calls, 1);
            EXPECT_EQ(run.services.busy_depth, 0);
            EXPECT_FALSE(run.services.busy_unbalanced);
            EXPECT_EQ(selected_at_busy,
                      (file_removed ? std::vector<int>{0, 0} : std::vector<int>{0, 2}));
            events.on_command(ID_MENU_PLOT_MODE);  // reads nothing
            EXPECT_EQ(run.services.busy_calls, 1);
            // Ends the recording, so a later cursor change could not add to the two entries.
            run.services.on_busy = nullptr;
        });
        run.services.loop_script.push_back([&](WindowEvents&) { run.services.close_main_window(); });
        run.go();
        EXPECT_EQ(run.exit_code, 0);
        // Also proves that the loop step ran, as its own checks would be passed over in silence if
        // it did not.
        EXPECT_EQ(selected_at_busy.size(), 2u);
    }
}

TEST(OpenSequence, DecliningTheConfirmationReleasesTheArrays) {
    NcFixture files;
    // The empty contents stand for the fixture's default file, which has 3 profiles, as the
    // question's text below shows.
    const std::string path = write_argo(files, "three.nc", {});
    WindowRun run;
    run.services.dialog_answers.push_back(path);
    run.services.box_answers.push_back(ANSWER_CANCEL);
    run.go();

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.services.boxes,
              (std::vector<BoxRecord>{{true, confirmation_text(path, 3), as_cp932("Velmo: ファイルを調べました"),
                                       BoxIcon::Question, BoxButtons::OkCancel}}));
    // The arrays are released before the window closes, not by the App's destructor afterwards.
    EXPECT_TRUE(run.closed_released);
    EXPECT_TRUE(run.closed_holding_no_array);
    EXPECT_FALSE(run.services.buttons.empty()) << "the buttons are made before the question";
    EXPECT_FALSE(logged(run.services, "show"));
    // The question comes before the loop starts, so declining ends the run without entering it.
    EXPECT_FALSE(logged(run.services, "loop"));
}

TEST(OpenSequence, OkShowsTheWindowAndTheTitleBarCloseEndsWith0) {
    NcFixture files;
    const std::string path = write_argo(files, "seven.nc", argo_sizes(7, 40));
    WindowRun run;
    run.services.dialog_answers.push_back(path);
    run.services.box_answers.push_back(ANSWER_OK);
    // Set at the end of the loop step: without it the test could pass with none of the step's
    // checks made.
    bool checked = false;
    run.services.loop_script.push_back([&](WindowEvents&) {
        const App* app = &run.app;
        EXPECT_TRUE(run.services.window_shown);
        EXPECT_TRUE(holds_arrays(app->viewer.dataset));
        EXPECT_EQ(app->viewer.state.list_last, 7);
        // Opening a file selects nothing; 0 means no profile, as profiles count from 1.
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
    EXPECT_EQ(run.services.window_placement, main_window_placement(1024, 768));
    ASSERT_EQ(run.services.boxes.size(), 1u);
    EXPECT_EQ(run.services.boxes[0].text, confirmation_text(path, 7));
    std::vector<std::string> expected_log = {"create_window", "attach_menu", "open_dialog"};
    // Nine fixed buttons and one for each of the 7 profiles make 16 entries, all before the box.
    // The window is shown after the OK.
    expected_log.insert(expected_log.end(), 9 + 7, "button");  // 9 fixed, 7 rows
    expected_log.insert(expected_log.end(), {"box", "show", "loop", "close", "loop_end 0"});
    EXPECT_EQ(run.services.log, expected_log);
}

TEST(OpenSequence, OkThenCtrlQAndOkEndsWith0AfterReleasing) {
    NcFixture files;
    WindowRun run;
    run.services.dialog_answers.push_back(write_argo(files, "three.nc", {}));
    // The first OK confirms the file, the second answers the question that Ctrl+Q raises.
    run.services.box_answers = {ANSWER_OK, ANSWER_OK};
    run.services.loop_script.push_back(
        [](WindowEvents& events) { events.on_key(Key::Q, {.ctrl = true}); });
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.closed_released);
    EXPECT_TRUE(run.closed_holding_no_array);
    // Quitting and the close that follows it must destroy the menu once between them, not once
    // each.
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
    // Run as a step of its own between the others, it records the state that the steps before it
    // left behind.
    auto note = [&](WindowEvents&) {
        selected.push_back(run.app.viewer.state.selected);
        repaints.push_back(run.services.repaints);
    };
    using Step = std::function<void(WindowEvents&)>;
    // Command 1 selects profile 1; the two Alt keys leave it at 1; plain Right moves to 2; plain
    // Ctrl+Q takes the second answer and ends the loop. Had the Alt form of Q quit, the later
    // notes would be missing.
    for (const Step& step : std::vector<Step>{
             [](WindowEvents& e) { e.on_command(1); }, note,
             [](WindowEvents& e) { e.on_key(Key::Right, {.alt = true}); },
             [](WindowEvents& e) { e.on_key(Key::Q, {.ctrl = true, .alt = true}); }, note,
             [](WindowEvents& e) { e.on_key(Key::Right, {}); }, note,
             [](WindowEvents& e) { e.on_key(Key::Q, {.ctrl = true}); }})
        run.services.loop_script.push_back(step);
    run.go();
    EXPECT_EQ(selected, (std::vector<int32_t>{1, 1, 2}));
    // One repaint for each of the two selections and none for the Alt keys.
    EXPECT_EQ(repaints, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.services.boxes.size(), 2u) << "the confirmation and one quit box";
}

// Each error box with a cause carries it in Japanese as its detail, and standard error
// says "velmo: PATH: <box text> (<cause>)" with the English cause velmo-csv states.
// Boxes without a cause carry no detail and print nothing.
struct FailureDetail {
    const char* name;
    // Brings the failure about on a fresh fixture; the path the failure is about.
    std::function<std::string(WindowFixture&)> provoke;
    // In CP932, as the box holds it, unlike `detail`. An empty `cause` goes with an empty `detail`
    // and means that nothing is printed.
    std::string box_text;
    std::string cause;
    std::string detail;  // UTF-8
};

// The open sequence on a given path; the fixture's window is made here.
std::function<std::string(WindowFixture&)> refused_load(
    std::function<std::string(NcFixture&)> file) {
    // The lambda takes `file` by copy, since it is called long after refused_load has returned.
    return [file](WindowFixture& w) {
        const std::string path = file(w.files);
        if (!w.services.create_main_window(main_window_placement(1024, 768), w.app)) return path;
        run_open_sequence(w.app, path);
        return path;
    };
}

// Selects profile 2 after `spoil` changed the open file.
std::function<std::string(WindowFixture&)> failed_selection(
    std::function<void(WindowFixture&)> spoil) {
    return [spoil](WindowFixture& w) {
        // The empty path reports that the fixture could not open its file; the test stops at it
        // before looking at any box.
        if (!w.open(argo_sizes(7, 5))) return std::string();
        // Must come between the open and the first selection: that selection reads every profile's
        // levels, so a later change to the file would not be noticed.
        spoil(w);
        dispatch_command(w.app, 2);
        return w.path;
    };
}

// Saves the profile list to the target that `target` names.
std::function<std::string(WindowFixture&)> failed_save(
    std::function<std::string(WindowFixture&)> target) {
    return [target](WindowFixture& w) {
        if (!w.open(argo_sizes(7, 5))) return std::string();
        const std::string path = target(w);
        // Both answers are queued before the command, because the boxes and the dialog are gone
        // through inside dispatch_command.
        w.services.box_answers.push_back(ANSWER_OK);
        w.services.dialog_answers.push_back(path);
        dispatch_command(w.app, ID_MENU_SAVE_LIST);
        return path;
    };
}

// Rows run when the test calls them, each on its own fixture. The save causes are taken from
// strerror, so they follow the wording of the C library at hand, while the Japanese details are
// fixed.
const std::vector<FailureDetail> FAILURE_DETAILS = {
    {"load_not_netcdf",
     refused_load([](NcFixture& f) { return f.plain_file("text.nc", "just some text\n"); }),
     as_cp932("ファイルを開けませんでした"), "not a netCDF file", "netCDF ファイルではありません"},
    {"load_no_such_file", refused_load([](NcFixture& f) { return f.path("gone.nc"); }),
     as_cp932("ファイルを開けませんでした"), "no such file", "ファイルがありません"},
    {"load_no_n_prof", refused_load([](NcFixture& f) { return dims_only(f, std::nullopt, 4); }),
     as_cp932("そのファイルは, このアプリケーションでは読めません"), "no N_PROF dimension",
     "次元 N_PROF がありません"},
    {"load_no_juld",
     refused_load([](NcFixture& f) {
         add_argo(f, {});
         f.drop_var("JULD");
         return f.write("no_juld.nc");
     }),
     as_cp932("そのファイルは, このアプリケーションでは読めません"), "JULD missing", "変数 JULD がありません"},
    {"load_juld_in_meters",
     refused_load([](NcFixture& f) {
         add_argo(f, {});
         // Readable text that names no time unit; the next row has bytes that cannot be read as
         // text at all, and the two get different causes.
         f.att("JULD", "units", "meters");
         return f.write("meters.nc", NcFormat::Netcdf4);
     }),
     as_cp932("そのファイルは, このアプリケーションでは読めません"),
     "JULD units \"meters\" are not days, hours, minutes or seconds since a date",
     "JULD の単位 \"meters\" は, ある日時からの日, 時, 分, 秒ではありません"},
    {"load_juld_units_unreadable",
     refused_load([](NcFixture& f) {
         add_argo(f, {});
         // The length counts the tab and the last byte: 6 + 1 + 4 + 1 = 12. Both odd bytes must
         // appear in the message as \x09 and \x85, not raw.
         f.att("JULD", "units", std::string("julian\tdays\x85", 12));
         return f.write("julian.nc");
     }),
     as_cp932("そのファイルは, このアプリケーションでは読めません"),
     "JULD units \"julian\\x09days\\x85\" cannot be read", "JULD の単位 \"julian\\x09days\\x85\" を読めません"},
    {"load_without_data_mode_under_adjusted",
     [](WindowFixture& w) {
         const std::string path = write_argo(w.files, "plain.nc", argo_sizes(3, 2));
         // Set before the open, as the load depends on it: the same kind of file opens without the
         // option, and DATA_MODE is required under it.
         w.app.viewer.options.adjusted = true;
         if (!w.services.create_main_window(main_window_placement(1024, 768), w.app)) return path;
         run_open_sequence(w.app, path);
         return path;
     },
     as_cp932("そのファイルは, このアプリケーションでは読めません"), "DATA_MODE missing",
     "変数 DATA_MODE がありません"},
    {"selection_file_removed",
     failed_selection([](WindowFixture& w) { std::filesystem::remove(w.path); }),
     as_cp932("データの読み出しに失敗しました"), "no such file", "ファイルがありません"},
    {"selection_file_replaced",
     failed_selection([](WindowFixture& w) {
         std::filesystem::remove(w.path);
         // Must be the name under which the fixture opened its file; with another name the
         // selection would report a missing file instead.
         w.files.plain_file("window.nc", "just some text\n");
     }),
     as_cp932("データの読み出しに失敗しました"), "not a netCDF file", "netCDF ファイルではありません"},
    {"selection_empty_row",
     [](WindowFixture& w) {
         // Command numbers are list rows, so 8 is the first row past the 7 profiles. It gets a box
         // but no cause, as no read was tried.
         if (w.open(argo_sizes(7, 5))) dispatch_command(w.app, 8);
         return w.path;
     },
     as_cp932("そのようなデータはありません"), "", ""},
    {"save_into_a_missing_folder",
     failed_save([](WindowFixture& w) { return w.files.path("no_folder/list.csv"); }),
     as_cp932("書き込めませんでした"), std::strerror(ENOENT), "そのようなファイルやフォルダーはありません"},
    {"save_onto_a_folder",
     failed_save([](WindowFixture& w) {
         // The folder has to exist first, or the save would meet a new name and succeed in making
         // a file.
         const std::string folder = w.files.path("folder");
         std::filesystem::create_directory(folder);
         return folder;
     }),
     as_cp932("書き込めませんでした"), std::strerror(EISDIR), "フォルダーです"},
    {"save_onto_the_data_file", failed_save([](WindowFixture& w) { return w.path; }),
     as_cp932("開いているデータファイルには保存できません"), "", ""},
};

void PrintTo(const FailureDetail& row, std::ostream* os) { *os << row.name; }

class ErrorBoxDetail : public testing::TestWithParam<FailureDetail> {};

TEST_P(ErrorBoxDetail, IsTheCauseAndStandardErrorSaysItToo) {
    const FailureDetail& row = GetParam();
    WindowFixture window;
    testing::internal::CaptureStderr();
    const std::string path = row.provoke(window);
    // Taken before the assertions, which may leave the test early and would otherwise leave
    // standard error captured.
    const std::string printed = testing::internal::GetCapturedStderr();
    const ScriptedServices& services = window.services;
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(services.boxes.empty());
    // The two lists run in parallel, one detail for each box, and the checks below index them
    // together.
    ASSERT_EQ(services.box_details.size(), services.boxes.size());
    EXPECT_EQ(services.boxes.back().text, row.box_text);
    EXPECT_EQ(services.box_details.back(), row.detail);
    // The last box is the failure; the ones before it, such as the confirmation, must have no
    // detail. Writing i + 1 < size avoids size() - 1, which would wrap around on an empty list.
    for (size_t i = 0; i + 1 < services.box_details.size(); ++i)
        EXPECT_EQ(services.box_details[i], "") << "box " << i << " has no cause";
    // The box text is turned back to UTF-8 for standard error, while the path is printed as it is.
    // For a missing file the line ends in "(no such file)".
    const std::string line = row.cause.empty() ? std::string()
                             : "velmo: " + path + ": " + cp932_to_utf8(row.box_text) + " (" +
                                   row.cause + ")\n";
    EXPECT_EQ(printed, line);
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorBoxDetail, testing::ValuesIn(FAILURE_DETAILS),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string DEFAULT_TITLE = as_cp932("Velmo: メインウィンドウ: プロファイル一覧と水温・塩分データ");

// CP932 holds no en dash; the ranges take its wave dash (0x8160). --qc names the flags it
// keeps, in order.
TEST(MainWindowTitle, EndsWithWhatTheOptionsShow) {
    struct Row {
        ViewOptions options;
        std::string suffix;
    };
    // Bit n of qc_kept is flag n, so 1u << 8 | 1u << 5 reads "5,8" and 0x3FF lists all ten. The
    // parts come as adjusted, QC, pressure. A maximum of 1000 adds nothing, and the automatic axis
    // is named in place of a maximum, even with 4000 set.
    for (const Row& row : std::vector<Row>{
             {{}, ""},
             {{.pressure_max = 1000}, ""},
             {{.adjusted = true}, as_cp932(" [調整値]")},
             {{.qc_kept = ARGO_GOOD_FLAGS}, as_cp932(" [QC 1,2,5,8]")},
             {{.qc_kept = 1u << 1}, as_cp932(" [QC 1]")},
             {{.qc_kept = 1u << 8 | 1u << 5}, as_cp932(" [QC 5,8]")},
             {{.qc_kept = 0x3FF}, as_cp932(" [QC 0,1,2,3,4,5,6,7,8,9]")},
             {{.adjusted = true, .qc_kept = ARGO_GOOD_FLAGS}, as_cp932(" [調整値, QC 1,2,5,8]")},
             {{.pressure_max = 2000}, as_cp932(" [0～2000 dbar]")},
             {{.pressure_max = 500}, as_cp932(" [0～500 dbar]")},
             {{.adjusted = true, .qc_kept = 1u << 1 | 1u << 2, .pressure_max = 3000},
              as_cp932(" [調整値, QC 1,2, 0～3000 dbar]")},
             {{.pressure_auto = true}, as_cp932(" [圧力 自動]")},
             {{.qc_kept = ARGO_GOOD_FLAGS, .pressure_max = 4000, .pressure_auto = true},
              as_cp932(" [QC 1,2,5,8, 圧力 自動]")},
         }) {
        const std::string title = main_window_title(row.options);
        SCOPED_TRACE(cp932_to_utf8(title));
        EXPECT_EQ(title, DEFAULT_TITLE + row.suffix);
        // The window is created with this same caption, so no title has to be set afterwards.
        EXPECT_EQ(main_window_placement(1024, 768, row.options).caption, title);
        EXPECT_EQ(utf8_to_cp932(cp932_to_utf8(title)), title) << "every character is CP932's";
    }
    // Spells the wave dash as its UTF-8 bytes, so this check does not rest on the conversion used
    // for the rows above. The literal is split after \x9E because the digits of 2000 would
    // otherwise be read as part of the escape.
    EXPECT_EQ(cp932_to_utf8(main_window_title({.qc_kept = ARGO_GOOD_FLAGS, .pressure_max = 2000})),
              cp932_to_utf8(DEFAULT_TITLE) + " [QC 1,2,5,8, 0\xEF\xBD\x9E" "2000 dbar]");
}

// The window is made with the title of its options; the automatic axis, decided by the
// first selection, then shows in it, and a command that changes nothing leaves it.
TEST(MainWindowTitle, FollowsTheAxisTheFirstSelectionDecides) {
    NcFixture files;
    ArgoContents deep = argo_sizes(3, 2);
    // Two levels for each of 3 profiles: profile 1 has 5 and 2500, profile 2 has 5 and 1200,
    // profile 3 has 5 and 800.
    deep.pres = {5, 2500, 5, 1200, 5, 800};  // the deepest, 2500, needs 0 to 3000 dbar
    WindowRun run;
    run.app.viewer.options.pressure_auto = true;
    run.given_path = write_argo(files, "deep.nc", deep);
    run.services.box_answers.push_back(ANSWER_OK);
    // Stands for the decision as the read of the first selection ends.
    run.services.on_busy = [&](bool busy) {
        ViewOptions& options = run.app.viewer.options;
        // Passes over the cursor coming on, and over the opening load, which ends with selection
        // 0. Clearing pressure_auto below makes the decision happen once.
        if (busy || !options.pressure_auto || run.app.viewer.state.selected < 1) return;
        options.pressure_auto = false;
        options.pressure_max = 3000;
    };
    std::vector<std::string> titles_after;
    run.services.loop_script.push_back([&](WindowEvents& events) {
        // The title of the options was given at creation, so nothing has been set since.
        EXPECT_TRUE(run.services.titles.empty());
        events.on_command(1);
        titles_after.push_back(run.services.titles.empty() ? "" : run.services.titles.back());
        events.on_key(Key::Right, {});
        events.on_command(ID_MENU_PLOT_MODE);
        // Selecting 1, moving to 2 and changing the plot mode are three commands, but the options
        // change with the first alone.
        EXPECT_EQ(run.services.titles.size(), 1u) << "set once, when it changed";
    });
    run.services.loop_script.push_back([&](WindowEvents&) { run.services.close_main_window(); });
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(run.services.window_placement);
    EXPECT_EQ(run.services.window_placement->caption, DEFAULT_TITLE + as_cp932(" [圧力 自動]"));
    EXPECT_EQ(titles_after, std::vector<std::string>{DEFAULT_TITLE + as_cp932(" [0～3000 dbar]")});
}

}  // namespace
