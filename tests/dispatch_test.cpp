/*
 * Drives dispatch_command and dispatch_key against an opened window and checks the browse state
 * and the order in which the window's services are called. A command or key row gives a starting
 * point, an id or key, and the change expected. The test runs the starting point, copies the
 * state, applies the change to the copy and compares that copy with the state after the dispatch.
 * Starting points call the viewer's operations directly and start() then clears the records, so
 * the log holds only what the dispatch did. The quit tests send one question through three
 * triggers and follow both answers, up to the released dataset.
 */
#include "ui/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_text.h"
#include "tests/window_fixture.h"
#include "text/list_text.h"

namespace {

using StartAt = std::function<void(Viewer&)>;
using Change = std::function<void(BrowseState&)>;

// Starting points, reached through the core operations. With 75 profiles and 75 levels
// every window can move either way from the middle.
void at_top(Viewer&) {}
void list_in_middle(Viewer& v) { list_page_forward(v); }  // list 31..60
// The order matters: the level window moves only with a profile selected, and a selection puts it
// back to 1..30. Row 3 of the list 31..60 is profile 31 + 3 - 1 = 33, and the page forward then
// takes the levels from 1..30 to 31..60.
void profile_33(Viewer& v) {                                // list and levels 31..60
    list_page_forward(v);
    select_row(v, 3);
    level_page_forward(v);
}
void profile_1(Viewer& v) { select_row(v, 1); }
// The second page stops at the end of the data: 31..60 would go on to 61..90, but with 75 profiles
// the window becomes 46..75. Row 30 is then 46 + 29 = 75, the last profile.
void profile_75(Viewer& v) {
    list_page_forward(v);
    list_page_forward(v);
    select_row(v, 30);
}
void nothing(BrowseState&) {}

// Both ends of a window are inclusive and it spans 30 entries, so first = 46 gives 46..75, the
// last full window of 75.
Change list_window(int first) {
    return [first](BrowseState& s) {
        s.list_first = first;
        s.list_last = first + 29;
    };
}
Change level_window(int first) {
    return [first](BrowseState& s) {
        s.level_first = first;
        s.level_last = first + 29;
    };
}
// A new selection also returns the levels to their first 30, while the list window stays where it
// was. A test that starts at levels 31..60 therefore sees both fields change.
Change select(int profile) {
    return [profile](BrowseState& s) {
        s.selected = profile;
        s.level_first = 1;
        s.level_last = 30;
    };
}

const ArgoContents SEVENTY_FIVE = argo_sizes(75, 75);

class DispatchTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a window that
    // did not open.
    void SetUp() override { ASSERT_TRUE(window.open(SEVENTY_FIVE)); }
    void start(const StartAt& setup) {
        setup(window.app.viewer);
        window.services.clear_records();
    }
    // Must stay the first member: members are initialised in the order they are declared, and the
    // two references below bind into this object.
    WindowFixture window;
    ScriptedServices& services = window.services;
    App& app = window.app;
};

struct CommandRow {
    // Becomes the last part of the test's name, so it has to be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    int id;
    StartAt setup;
    Change change;
    bool repaint;
    std::vector<std::string> boxes;  // captions, in order
};

// Ids 1 to 30 pick a row of the list window, so on 31..60 id 1 selects 31 and id 30 selects 60. A
// page forward from 31 ends at 46, not 61, because the window stops at 75. A button and a menu
// item for one operation have different ids, such as 1034 and 105. Commands that change nothing,
// unused ids included, still repaint; a declined save or quit does not.
const std::vector<CommandRow> COMMAND_ROWS = {
    {"select_row_1", 1, list_in_middle, select(31), true, {}},
    {"select_row_30", 30, list_in_middle, select(60), true, {}},
    {"select_again_goes_to_top", 3, profile_33, select(33), true, {}},
    {"list_page_back", 1024, list_in_middle, list_window(1), true, {}},
    {"list_step_back", 1025, list_in_middle, list_window(30), true, {}},
    {"list_step_forward", 1026, list_in_middle, list_window(32), true, {}},
    {"list_page_forward", 1027, list_in_middle, list_window(46), true, {}},
    {"list_page_back_at_top", 1024, at_top, nothing, true, {}},
    {"level_page_back", 1028, profile_33, level_window(1), true, {}},
    {"level_step_back", 1029, profile_33, level_window(30), true, {}},
    {"level_step_forward", 1030, profile_33, level_window(32), true, {}},
    {"level_page_forward", 1031, profile_33, level_window(46), true, {}},
    {"level_page_back_unselected", 1028, list_in_middle, nothing, true, {}},
    {"level_step_back_unselected", 1029, list_in_middle, nothing, true, {}},
    {"level_step_forward_unselected", 1030, list_in_middle, nothing, true, {}},
    {"level_page_forward_unselected", 1031, list_in_middle, nothing, true, {}},
    {"list_mode_button", 1034, at_top, [](BrowseState& s) { s.list_mode = ListMode::Date; }, true, {}},
    {"list_mode_menu", 105, at_top, [](BrowseState& s) { s.list_mode = ListMode::Date; }, true, {}},
    {"plot_mode_button", 1035, profile_33, [](BrowseState& s) { s.plot_mode = PlotMode::TsDiagram; }, true, {}},
    {"plot_mode_menu", 106, at_top, [](BrowseState& s) { s.plot_mode = PlotMode::TsDiagram; }, true, {}},
    {"about", 109, profile_33, nothing, true, {as_cp932("ヴァージョン情報")}},
    {"save_profile_menu_unselected", 103, list_in_middle, nothing, true, {}},
    {"save_profile_button_unselected", 1033, list_in_middle, nothing, true, {}},
    {"unused_31", 31, list_in_middle, nothing, true, {}},
    {"unused_107", 107, profile_33, nothing, true, {}},
    {"unused_2000", 2000, list_in_middle, nothing, true, {}},
    {"unused_negative", -1, list_in_middle, nothing, true, {}},
    // The save flows and the quit, with their first box cancelled.
    {"save_list_menu_declined", 102, profile_33, nothing, false, {as_cp932("Velmo: プロファイル一覧の保存")}},
    {"save_list_button_declined", 1032, at_top, nothing, false, {as_cp932("Velmo: プロファイル一覧の保存")}},
    {"save_profile_menu_declined", 103, profile_33, nothing, false, {as_cp932("Velmo: プロファイルの保存")}},
    {"save_profile_button_declined", 1033, profile_33, nothing, false, {as_cp932("Velmo: プロファイルの保存")}},
    {"quit_button_declined", 0, profile_33, nothing, false, {as_cp932("Velmo: アプリケーションの終了")}},
    {"quit_menu_declined", 104, list_in_middle, nothing, false, {as_cp932("Velmo: アプリケーションの終了")}},
};

// GoogleTest finds this overload through the row's namespace and prints the name when a test
// fails, in place of the raw bytes of the struct.
void PrintTo(const CommandRow& row, std::ostream* os) { *os << row.name; }

class CommandTable : public DispatchTest, public testing::WithParamInterface<CommandRow> {};

TEST_P(CommandTable, CallsItsOperationAndRepaintsAsTheRowSays) {
    const CommandRow& row = GetParam();
    start(row.setup);
    // Copied after the starting point has run, so the row need only describe the difference.
    // Comparing the whole state also catches a command that changes a field it should leave alone.
    BrowseState expected = app.viewer.state;
    row.change(expected);
    // One Cancel is queued for each box the row expects. The version box gets one too, and its row
    // still expects the repaint.
    services.box_answers.assign(row.boxes.size(), ANSWER_CANCEL);

    dispatch_command(app, row.id);

    EXPECT_EQ(app.viewer.state, expected);
    // The count is exact, so a command that repaints twice fails as well as one that forgets to.
    EXPECT_EQ(services.repaints, row.repaint ? 1 : 0);
    ASSERT_FALSE(services.log.empty());
    EXPECT_EQ(services.log.front(), "focus");
    std::vector<std::string> captions;
    for (const BoxRecord& box : services.boxes) {
        captions.push_back(box.caption);
        EXPECT_TRUE(box.owned);
    }
    EXPECT_EQ(captions, row.boxes);
    // Holds for the save rows too: once their first box is declined, no dialog may follow it.
    EXPECT_TRUE(services.dialogs.empty());
    EXPECT_EQ(services.closes, 0);
    EXPECT_FALSE(app.released);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, testing::ValuesIn(COMMAND_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, TheVersionBoxComesBeforeTheRepaint) {
    dispatch_command(app, 109);
    EXPECT_EQ(services.boxes,
              (std::vector<BoxRecord>{{true, as_cp932("Velmo 簡易版 2008/12/25"),
                                       as_cp932("ヴァージョン情報"), BoxIcon::None, BoxButtons::Ok}}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"focus", "box", "repaint"}));
}

TEST_F(DispatchTest, ListModeChangesTheListTexts) {
    const PaneTexts before = app.viewer.texts;
    dispatch_command(app, 1034);
    EXPECT_NE(app.viewer.texts.list_text, before.list_text);
    EXPECT_EQ(app.viewer.texts.list_header, list_heading_text(ListMode::Date));
    // The menu id undoes what the button id did, so both must act on the same mode. A second
    // switch has to bring back every text, not only the heading.
    dispatch_command(app, 105);
    EXPECT_EQ(app.viewer.texts, before);
}

TEST(DispatchFailures, AnEmptyRowShowsItsBoxAndRepaints) {
    WindowFixture window;
    ASSERT_TRUE(window.open(argo_sizes(7, 5)));
    const BrowseState before = window.app.viewer.state;
    // The file has 7 profiles, so row 8 of the window is empty. The command reports this in a box
    // and leaves the state alone, but still repaints.
    dispatch_command(window.app, 8);
    EXPECT_EQ(window.app.viewer.state, before);
    EXPECT_EQ(window.services.boxes,
              (std::vector<BoxRecord>{{true, as_cp932("そのようなデータはありません"), as_cp932("Velmo: エラー"),
                                       BoxIcon::Error, BoxButtons::Ok}}));
    EXPECT_EQ(window.services.log, (std::vector<std::string>{"focus", "box", "repaint"}));
}

TEST(DispatchFailures, AFailedFirstReadShowsItsBoxWithoutRepaint) {
    WindowFixture window;
    ASSERT_TRUE(window.open(argo_sizes(7, 5)));
    // The file goes away after the window has opened, so the list is already there and only the
    // level read of the first selection can fail. The selection must then stay at 0 and the texts
    // as they were, with no repaint after the box.
    std::filesystem::remove(window.path);
    const PaneTexts texts = window.app.viewer.texts;
    dispatch_command(window.app, 2);
    EXPECT_EQ(window.app.viewer.state.selected, 0);
    EXPECT_EQ(window.app.viewer.texts, texts);
    EXPECT_EQ(window.services.boxes,
              (std::vector<BoxRecord>{{true, as_cp932("データの読み出しに失敗しました"), as_cp932("Velmo: エラー"),
                                       BoxIcon::Error, BoxButtons::Ok}}));
    EXPECT_EQ(window.services.log, (std::vector<std::string>{"focus", "box"}));
}

struct KeyRow {
    const char* name;
    Key key;
    KeyModifiers held;
    StartAt setup;
    Change change;
    bool repaint;
};

constexpr KeyModifiers NONE{}, CTRL{.ctrl = true}, ALT{.alt = true},
    CTRL_ALT{.ctrl = true, .alt = true};

// Up and Down move the levels, and with Ctrl the list: from 31..60, Up gives levels 30..59 and
// Ctrl+Up gives list 30..59. Ctrl makes no difference to Left and Right. At the first or last
// profile, or with none selected, Left and Right do nothing and do not repaint, whereas Ctrl+Up at
// the top of the list repaints though nothing moves.
const std::vector<KeyRow> KEY_ROWS = {
    {"q_without_ctrl", Key::Q, NONE, profile_33, nothing, false},
    {"left", Key::Left, NONE, profile_33, select(32), true},
    {"ctrl_left", Key::Left, CTRL, profile_33, select(32), true},
    {"left_at_profile_1", Key::Left, NONE, profile_1, nothing, false},
    {"left_unselected", Key::Left, NONE, list_in_middle, nothing, false},
    {"right", Key::Right, NONE, profile_33, select(34), true},
    {"ctrl_right", Key::Right, CTRL, profile_33, select(34), true},
    {"right_at_last_profile", Key::Right, NONE, profile_75, nothing, false},
    {"right_unselected", Key::Right, NONE, list_in_middle, nothing, false},
    {"ctrl_up", Key::Up, CTRL, profile_33, list_window(30), true},
    {"ctrl_down", Key::Down, CTRL, profile_33, list_window(32), true},
    {"ctrl_up_unselected", Key::Up, CTRL, list_in_middle, list_window(30), true},
    {"ctrl_up_at_top", Key::Up, CTRL, at_top, nothing, true},
    {"up", Key::Up, NONE, profile_33, level_window(30), true},
    {"down", Key::Down, NONE, profile_33, level_window(32), true},
    {"up_unselected", Key::Up, NONE, list_in_middle, nothing, false},
    {"down_unselected", Key::Down, NONE, list_in_middle, nothing, false},
    // A key with Alt held is the window system's, with or without Ctrl.
    {"alt_left", Key::Left, ALT, profile_33, nothing, false},
    {"alt_right", Key::Right, ALT, profile_33, nothing, false},
    {"alt_up", Key::Up, ALT, profile_33, nothing, false},
    {"alt_down", Key::Down, ALT, profile_33, nothing, false},
    {"ctrl_alt_up", Key::Up, CTRL_ALT, profile_33, nothing, false},
    {"ctrl_alt_q", Key::Q, CTRL_ALT, profile_33, nothing, false},
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

class KeyTable : public DispatchTest, public testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTable, TakesTheFirstMatchingRow) {
    const KeyRow& row = GetParam();
    start(row.setup);
    BrowseState expected = app.viewer.state;
    row.change(expected);

    dispatch_key(app, row.key, row.held);

    EXPECT_EQ(app.viewer.state, expected);
    // Unlike a command, a key does not ask for the focus, so the whole log is one repaint or
    // nothing.
    EXPECT_EQ(services.log, row.repaint ? std::vector<std::string>{"repaint"}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(KEY_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, AHeldKeyRepeatsItsOperation) {
    start(profile_33);
    for (int i = 0; i < 3; ++i) dispatch_key(app, Key::Down, NONE);
    // Three steps from the starting window 31..60 lead to 34..63, each with its own repaint.
    EXPECT_EQ(app.viewer.state.level_first, 34);
    EXPECT_EQ(services.repaints, 3);
}

// The three ways to quit.
struct QuitTrigger {
    const char* name;
    std::function<void(App&)> trigger;
    // The two commands take the focus before they ask; the key goes straight to the box.
    std::vector<std::string> log_before_box;
};
const std::vector<QuitTrigger> QUIT_TRIGGERS = {
    {"button", [](App& a) { dispatch_command(a, 0); }, {"focus"}},
    {"menu", [](App& a) { dispatch_command(a, 104); }, {"focus"}},
    {"ctrl_q", [](App& a) { dispatch_key(a, Key::Q, CTRL); }, {}},
};

const BoxRecord QUIT_BOX{
    true,
    as_cp932("本当にメインウィンドウを閉じてアプリケーションを終了しますか?\n"
             "他のファイルを開く場合は, ここで終了して, 再度アプリケーションを開始してください\n"),
    as_cp932("Velmo: アプリケーションの終了"), BoxIcon::Question, BoxButtons::OkCancel};

void PrintTo(const QuitTrigger& trigger, std::ostream* os) { *os << trigger.name; }

class Quit : public DispatchTest, public testing::WithParamInterface<QuitTrigger> {};

TEST_P(Quit, CancelLeavesTheViewerAsItWas) {
    start(profile_33);
    const BrowseState state = app.viewer.state;
    const PaneTexts texts = app.viewer.texts;
    services.box_answers.push_back(ANSWER_CANCEL);
    GetParam().trigger(app);

    EXPECT_EQ(services.boxes, std::vector<BoxRecord>{QUIT_BOX});
    std::vector<std::string> expected_log = GetParam().log_before_box;
    expected_log.push_back("box");
    EXPECT_EQ(services.log, expected_log);
    EXPECT_EQ(app.viewer.state, state);
    EXPECT_EQ(app.viewer.texts, texts);
    EXPECT_FALSE(app.released);
    EXPECT_TRUE(app.menu_attached);
    // The starting point selected a profile, which read the level arrays. That they are still held
    // shows that nothing was released before the answer came.
    EXPECT_TRUE(app.viewer.dataset.levels[PRES]);
}

TEST_P(Quit, OkReleasesDestroysTheMenuAndClosesWithExitCode0) {
    start(profile_33);
    services.box_answers.push_back(ANSWER_OK);
    GetParam().trigger(app);

    EXPECT_EQ(services.boxes, std::vector<BoxRecord>{QUIT_BOX});
    std::vector<std::string> expected_log = GetParam().log_before_box;
    // The order is part of the check: the menu is destroyed before the window closes, and the loop
    // ends last, with exit code 0. No repaint may appear, since the data it would draw from is
    // gone.
    expected_log.insert(expected_log.end(), {"box", "destroy_menu", "close", "loop_end 0"});
    EXPECT_EQ(services.log, expected_log);
    EXPECT_TRUE(app.released);
    EXPECT_FALSE(app.menu_attached);
    EXPECT_FALSE(app.viewer.dataset.levels[PRES]);
    EXPECT_FALSE(app.viewer.dataset.profiles.year);
    EXPECT_EQ(services.loop_ends, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Triggers, Quit, testing::ValuesIn(QUIT_TRIGGERS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, NothingIsDispatchedOnceTheDatasetIsReleased) {
    start(profile_33);
    services.box_answers.push_back(ANSWER_OK);
    dispatch_command(app, 0);
    services.clear_records();
    const BrowseState state = app.viewer.state;
    // These ids would otherwise select a row, page the levels, switch the list mode, start a save
    // and ask to quit. After the release not even the focus call is logged.
    for (int id : {3, 1031, 1034, 102, 0}) dispatch_command(app, id);
    for (Key key : {Key::Left, Key::Down}) dispatch_key(app, key, NONE);
    dispatch_key(app, Key::Q, CTRL);
    EXPECT_EQ(app.viewer.state, state);
    EXPECT_TRUE(services.log.empty());
}

}  // namespace
