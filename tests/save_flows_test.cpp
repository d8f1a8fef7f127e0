/*
 * Drives the list and levels save flows through a scripted window, once per menu or button
 * command, and then calls the flow functions directly. A flow shows a warning box, then a save
 * dialog, then writes; the answers queued in the services decide where it stops. The tests compare
 * the recorded boxes, dialogs and repaints, the bytes on disk and the App's `save_path` with what
 * that exit calls for. The viewer's state and texts are compared before and after a command, as
 * saving must not disturb them.
 */
#include "ui/save_flows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/window_fixture.h"
#include "ui/dispatch.h"
#include "tests/test_text.h"

namespace {

// Three profiles; profile 2 has three levels, the last of them missing.
const ArgoContents THREE = [] {
    ArgoContents contents = argo_sizes(3, 3);
    // Days since 1950-01-01, with the time of day in the fraction. 21000.5 is noon on 2007/07/01
    // and 21010.25 falls ten dates later, on 2007/07/11; the CSV drops the fraction.
    contents.juld = {21000.5, 21010.25, 22000.0};
    // The five-digit number shows the padding: it is written as 0012345.
    contents.platform = {"2901234", "5904567", "12345"};
    contents.latitude = {5.25, -12.5, 35.75};
    contents.longitude = {137.125, -5.75, 0.5};
    // The level arrays run profile after profile, three levels each, so profile 2 owns elements 3
    // to 5 of each: 5, 10.5 and 99999 here.
    contents.pres = {1, 2, 3, 5, 10.5, 99999, 7, 8, 9};
    contents.temp = {20, 19, 18, 28.125, 27.5, 99999, 10, 9, 8};
    contents.psal = {34, 34, 34, 34.25, 34.375, 99999, 35, 35, 35};
    return contents;
}();

// Number columns have fixed widths: latitude 7 and longitude 8 characters with an explicit sign,
// so -5.75 becomes two spaces and -5.750.
const std::string LIST_CSV_BYTES =
    "0001,2901234,2007/07/01, +5.250,+137.125\r\n"
    "0002,5904567,2007/07/11,-12.500,  -5.750\r\n"
    "0003,0012345,2010/03/27,+35.750,  +0.500\r\n";
// A missing value is written like any other number. 99999 outgrows the six-character column as
// 99999.0 or 99999.000 and is not cut.
const std::string PROFILE_2_CSV_BYTES =
    "   5.0,28.125,34.250\r\n"
    "  10.5,27.500,34.375\r\n"
    "99999.0,99999.000,99999.000\r\n";

const std::string LIST_WARNING =
    as_cp932("プロファイル一覧をファイルに保存します。\n\n"
             "各プロファイルのプロファイル番号、WMO番号、年月日、緯度、経度の値を指定したファイルにCSV形式で書き出します。\n"
             "欠損値や異常値があってもそのまま書き出しますので注意してください。");
const std::string PROFILE_WARNING =
    as_cp932("今表示しているプロファイルの水温・塩分データをファイルに保存します。\n\n"
             "各観測層の圧力、水温、塩分の値を指定したファイルにCSV形式で書き出します。\n"
             "欠損値や異常値があってもそのまま書き出しますので注意してください。");


// Every test gets a new window with THREE open and profile 2 selected. The records are cleared
// last, so whatever a test finds recorded comes from the flow it ran.
class SaveFlowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.open(THREE));
        ASSERT_EQ(select_row(app.viewer, 2), BrowseResult::Changed);
        services.clear_records();
    }
    std::string out(const std::string& name) const { return window.files.path(name); }
    // Declared first because the two references below bind to its members.
    WindowFixture window;
    ScriptedServices& services = window.services;
    App& app = window.app;
};

struct Flow {
    const char* name;
    int id;
    std::string caption;
    const std::string* warning;
    const std::string* bytes;
};
// A menu item and its button (102 and 1032, 103 and 1033) must behave alike, so their rows differ
// in name and id only.
const std::vector<Flow> FLOWS = {
    {"list_menu", 102, as_cp932("Velmo: プロファイル一覧の保存"), &LIST_WARNING, &LIST_CSV_BYTES},
    {"list_button", 1032, as_cp932("Velmo: プロファイル一覧の保存"), &LIST_WARNING, &LIST_CSV_BYTES},
    {"profile_menu", 103, as_cp932("Velmo: プロファイルの保存"), &PROFILE_WARNING, &PROFILE_2_CSV_BYTES},
    {"profile_button", 1033, as_cp932("Velmo: プロファイルの保存"), &PROFILE_WARNING, &PROFILE_2_CSV_BYTES},
};


enum class Exit { WarningDeclined, DialogCancelled, Written, WriteFailed };
const char* exit_name(Exit e) {
    switch (e) {
        case Exit::WarningDeclined: return "warning_declined";
        case Exit::DialogCancelled: return "dialog_cancelled";
        case Exit::Written: return "written";
        case Exit::WriteFailed: return "write_failed";
    }
    // Reached only by a value outside the enum; the switch has no default.
    return "";
}

// Both flows share one writer, so each exit is taken once, by one of the four commands;
// each command also writes its file once.
struct FlowExit {
    const Flow* flow;
    Exit exit;
};
// The pointers into FLOWS stay valid because that vector is const and is initialised earlier in
// this same file.
const std::vector<FlowExit> FLOW_EXITS = {
    {&FLOWS[0], Exit::Written},         {&FLOWS[1], Exit::Written},
    {&FLOWS[2], Exit::Written},         {&FLOWS[3], Exit::Written},
    {&FLOWS[1], Exit::WarningDeclined}, {&FLOWS[2], Exit::WarningDeclined},
    {&FLOWS[3], Exit::DialogCancelled}, {&FLOWS[0], Exit::DialogCancelled},
    {&FLOWS[2], Exit::WriteFailed},     {&FLOWS[0], Exit::WriteFailed},
};

// googletest finds this by the argument's type and prints the flow's name in place of the row's
// raw bytes.
void PrintTo(const FlowExit& row, std::ostream* os) { *os << row.flow->name; }

class SaveFlowExit : public SaveFlowTest, public testing::WithParamInterface<FlowExit> {};

TEST_P(SaveFlowExit, EndsAsItsExitSays) {
    const Flow& flow = *GetParam().flow;
    const Exit exit = GetParam().exit;
    // The failing target lies in a folder that does not exist, so the file cannot be opened there.
    const std::string target =
        exit == Exit::WriteFailed ? out("no_such_folder/out.csv") : out("out.csv");
    // An older, longer file must be replaced whole.
    std::ofstream(out("out.csv"), std::ios::binary) << std::string(500, 'x');
    // Only the warning takes a queued answer; the error box after a failed write has just an OK
    // button and answers itself.
    services.box_answers.push_back(exit == Exit::WarningDeclined ? ANSWER_CANCEL : ANSWER_OK);
    if (exit != Exit::WarningDeclined)
        services.dialog_answers.push_back(exit == Exit::DialogCancelled
                                              ? std::nullopt
                                              : std::optional<std::string>(target));
    const BrowseState state = app.viewer.state;
    const PaneTexts texts = app.viewer.texts;

    dispatch_command(app, flow.id);

    std::vector<BoxRecord> boxes = {
        {true, *flow.warning, flow.caption, BoxIcon::Warning, BoxButtons::OkCancel}};
    // The whole list is compared, so an extra box or a changed order fails as well.
    if (exit == Exit::WriteFailed)
        boxes.push_back({true, as_cp932("書き込めませんでした"), as_cp932("Velmo: エラー"),
                         BoxIcon::Error, BoxButtons::Ok});
    EXPECT_EQ(services.boxes, boxes);
    // The dialog's own settings are checked on the real widget (tests/qt); here that it
    // is a save dialog, asked for once, proposing no path before the first save.
    ASSERT_EQ(services.dialogs.size(), exit == Exit::WarningDeclined ? 0u : 1u);
    if (!services.dialogs.empty()) {
        EXPECT_EQ(services.dialogs[0].kind, DialogKind::Save);
        EXPECT_EQ(services.dialogs[0].settings.initial_path, "");
    }

    // A failed write still counts as having reached the write step: the window is repainted once
    // and the target is remembered for the next dialog.
    const bool reached_write = exit == Exit::Written || exit == Exit::WriteFailed;
    EXPECT_EQ(services.repaints, reached_write ? 1 : 0);
    EXPECT_EQ(read_bytes(out("out.csv")), exit == Exit::Written ? *flow.bytes : std::string(500, 'x'));
    EXPECT_FALSE(std::filesystem::exists(out("no_such_folder")));
    EXPECT_EQ(app.save_path, reached_write ? target : "");
    EXPECT_EQ(app.viewer.state, state);
    EXPECT_EQ(app.viewer.texts, texts);
}

INSTANTIATE_TEST_SUITE_P(FlowsAndExits, SaveFlowExit, testing::ValuesIn(FLOW_EXITS),
                         [](const auto& info) {
                             return std::string(info.param.flow->name) + "_" +
                                    exit_name(info.param.exit);
                         });

TEST_F(SaveFlowTest, FlowsReportWhetherTheyReachedTheWriteStep) {
    services.box_answers = {ANSWER_CANCEL, ANSWER_OK, ANSWER_OK, ANSWER_OK};
    // Call by call: the first is cancelled at its warning and uses no dialog answer, the second is
    // cancelled at its dialog, the third writes a.csv, and the fourth fails to write but still
    // returns true.
    services.dialog_answers = {std::nullopt, out("a.csv"), out("missing/b.csv")};
    EXPECT_FALSE(save_profile_list(app));
    EXPECT_FALSE(save_profile_levels(app));
    EXPECT_TRUE(save_profile_list(app));
    EXPECT_TRUE(save_profile_levels(app));
    EXPECT_EQ(services.repaints, 0) << "the flows leave repainting to their caller";
}

TEST_F(SaveFlowTest, EachDialogProposesThePathChosenLastInEitherFlow) {
    // Both flows share `save_path`, so the second dialog proposes list.csv although the other flow
    // chose it.
    services.box_answers = {ANSWER_OK, ANSWER_OK, ANSWER_OK, ANSWER_OK};
    services.dialog_answers = {out("list.csv"), out("levels.csv"), std::nullopt, out("again.csv")};
    save_profile_list(app);
    save_profile_levels(app);
    save_profile_list(app);  // cancelled: the path stays
    save_profile_levels(app);
    ASSERT_EQ(services.dialogs.size(), 4u);
    EXPECT_EQ(services.dialogs[0].settings.initial_path, "");
    EXPECT_EQ(services.dialogs[1].settings.initial_path, out("list.csv"));
    EXPECT_EQ(services.dialogs[2].settings.initial_path, out("levels.csv"));
    EXPECT_EQ(services.dialogs[3].settings.initial_path, out("levels.csv"));
    EXPECT_EQ(read_bytes(out("list.csv")), LIST_CSV_BYTES);
    EXPECT_EQ(read_bytes(out("again.csv")), PROFILE_2_CSV_BYTES);
}

TEST_F(SaveFlowTest, ALongPathIsKeptWhole) {
    // Each folder name has 120 characters, within the 255 that Linux file systems commonly allow
    // for one name; only the whole path is long.
    const std::string folder = out(std::string(120, 'd'));
    std::filesystem::create_directories(folder + "/" + std::string(120, 'e'));
    const std::string path = folder + "/" + std::string(120, 'e') + "/levels.csv";
    services.box_answers = {ANSWER_OK, ANSWER_OK};
    // The second flow is cancelled at its dialog; it runs just to show which path is proposed.
    services.dialog_answers = {path, std::nullopt};
    EXPECT_TRUE(save_profile_levels(app));
    save_profile_list(app);
    EXPECT_GT(path.size(), 260u);
    EXPECT_EQ(services.dialogs.at(1).settings.initial_path, path);
    EXPECT_EQ(read_bytes(path), PROFILE_2_CSV_BYTES);
}

// The open data file, under any of its names, is refused with a box of its own: writing
// it would leave the viewer reading a CSV file as its data.
TEST_F(SaveFlowTest, TheOpenDataFileIsNeverWrittenOver) {
    const std::string data = app.viewer.dataset.path;
    const std::string data_bytes = read_bytes(data);
    // Neither link has the data file's path, so comparing path strings would miss both. The copy
    // has equal bytes but is a file of its own, so comparing contents would wrongly refuse it.
    std::filesystem::create_hard_link(data, out("hard.nc"));
    std::filesystem::create_symlink(data, out("soft.csv"));
    std::ofstream(out("copy.nc"), std::ios::binary) << data_bytes;
    for (const Flow& flow : {FLOWS[0], FLOWS[2]}) {
        for (const std::string& target : {data, out("hard.nc"), out("soft.csv")}) {
            // One window serves all six passes, so the records are emptied each time and the
            // single repaint expected below belongs to this pass.
            services.clear_records();
            services.box_answers = {ANSWER_OK};
            services.dialog_answers = {target};
            const BrowseState state = app.viewer.state;
            const PaneTexts texts = app.viewer.texts;

            dispatch_command(app, flow.id);

            const std::vector<BoxRecord> boxes = {
                {true, *flow.warning, flow.caption, BoxIcon::Warning, BoxButtons::OkCancel},
                {true, as_cp932("開いているデータファイルには保存できません"), flow.caption, BoxIcon::Warning,
                 BoxButtons::Ok}};
            EXPECT_EQ(services.boxes, boxes) << flow.name << " " << target;
            EXPECT_EQ(read_bytes(data), data_bytes) << flow.name << " " << target;
            // Replacing the link itself with a new file would leave the data bytes intact, so the
            // link is checked separately.
            EXPECT_TRUE(std::filesystem::is_symlink(out("soft.csv")));
            EXPECT_EQ(app.save_path, target) << "the dialog proposes it again next time";
            EXPECT_EQ(app.viewer.state, state);
            EXPECT_EQ(app.viewer.texts, texts);
            EXPECT_EQ(services.repaints, 1);
        }
    }
    // A copy is another file and is written.
    services.clear_records();
    services.box_answers = {ANSWER_OK};
    services.dialog_answers = {out("copy.nc")};
    dispatch_command(app, 102);
    // Just the warning; a refusal would have added a second box.
    EXPECT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(read_bytes(out("copy.nc")), LIST_CSV_BYTES);
    EXPECT_EQ(read_bytes(data), data_bytes);
}

// Uses its own window because SaveFlowTest selects a profile in SetUp. An empty log means the flow
// returned before its warning box, and also that opening the file logged nothing.
TEST(SaveProfileLevels, DoesNothingWhileNothingIsSelected) {
    WindowFixture window;
    ASSERT_TRUE(window.open(THREE));
    EXPECT_FALSE(save_profile_levels(window.app));
    EXPECT_TRUE(window.services.log.empty());
}

}  // namespace
