// Saves that cannot be written: each shows the error box, leaves the panes as they were,
// and leaves the folder around the target byte for byte as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include "tests/window_fixture.h"
#include "ui/dispatch.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;

// Every file under a folder with its bytes and permission bits.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string mode = std::to_string(static_cast<int>(entry.status().permissions()));
        const auto type = entry.symlink_status().type();
        files[entry.path().string()] =
            mode.append(1, type == fs::file_type::regular ? ':' : '/')
                .append(type == fs::file_type::regular ? read_bytes(entry.path().string())
                                                       : std::to_string(static_cast<int>(type)));
    }
    return files;
}

// The text writer's table of targets is tests/text_file_test.cpp's; these two show that
// both save flows go through it: a FIFO without a reader fails at once instead of
// hanging the window, and a write that fails after the open is reported as one.
struct Target {
    const char* name;
    // Prepares the folder `out` and returns the path the save dialog answers.
    std::string (*prepare)(const std::string& out);
};

const Target TARGETS[] = {
    {"fifo_without_a_reader",
     [](const std::string& out) {
         ::mkfifo((out + "/out.csv").c_str(), 0644);
         return out + "/out.csv";
     }},
    {"full_device", [](const std::string&) { return std::string("/dev/full"); }},
};

struct Flow {
    const char* name;
    int command;
};
const Flow FLOWS[] = {{"list", 102}, {"levels", 103}};

class SaveFailure : public testing::TestWithParam<std::tuple<Target, Flow>> {};

TEST_P(SaveFailure, ShowsTheBoxAndChangesNothing) {
    const auto& [target, flow] = GetParam();
    WindowFixture window;
    ArgoContents contents;
    ASSERT_TRUE(window.open(contents));
    App& app = window.app;
    ASSERT_EQ(select_row(app.viewer, 2), BrowseResult::Changed);
    const std::string out = window.files.path("out");
    fs::create_directory(out);
    const std::string path = target.prepare(out);
    window.services.clear_records();
    window.services.box_answers = {ANSWER_OK};
    window.services.dialog_answers = {path};
    const auto files_before = snapshot(out);
    const BrowseState state = app.viewer.state;
    const PaneTexts texts = app.viewer.texts;

    dispatch_command(app, flow.command);

    ASSERT_EQ(window.services.boxes.size(), 2u);
    EXPECT_EQ(window.services.boxes[1],
              (BoxRecord{true, as_cp932("書き込めませんでした"), as_cp932("Velmo: エラー"),
                         BoxIcon::Error, BoxButtons::Ok}));
    EXPECT_EQ(app.viewer.state, state);
    EXPECT_EQ(app.viewer.texts, texts);
    EXPECT_EQ(snapshot(out), files_before) << "no file made, changed or left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveFailure,
                         testing::Combine(testing::ValuesIn(TARGETS), testing::ValuesIn(FLOWS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
