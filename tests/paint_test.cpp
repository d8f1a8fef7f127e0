#include "ui/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "text/texts.h"
#include "tests/reader_stand_ins.h"
#include "tests/window_fixture.h"
#include "ui/dispatch.h"
#include "render/pixel_surface.h"
#include "render/raster.h"

namespace {

// A glyph as a pattern that depends on its bytes, so two different characters leave
// different pixels; blanks draw nothing, as in the window.
void draw_pattern_glyph(PixelBuffer& buffer, const FontRequest&, const GlyphCell& glyph, Colour colour) {
    unsigned seed = 0;
    for (char c : glyph.bytes) seed = seed * 31 + static_cast<unsigned char>(c);
    if (seed <= 0x20) return;
    const unsigned step = 2 + seed % 5;
    for (int y = glyph.clip.top; y < glyph.clip.bottom; ++y)
        for (int x = glyph.clip.left; x < glyph.clip.right; ++x)
            if (static_cast<unsigned>((x - glyph.cell.left) * 3 + (y - glyph.cell.top) + seed) % step == 0)
                fill_rect(buffer, {x, y, x + 1, y + 1}, colour);
}

// The client area's pixels, cleared to the window's background.
struct ClientPixels {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 610, pixel_of(BUTTON_FACE));
};

// The paint as pixels, through the window's own raster rules.
class WindowPixels : private ClientPixels, public PixelSurface {
public:
    WindowPixels() : PixelSurface({pixels.data(), 800, 610, 800}, draw_pattern_glyph) {}
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;
    int count(PixelRect area, Colour colour) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += at(x, y) == colour;
        return n;
    }
    bool operator==(const WindowPixels& other) const { return pixels == other.pixels; }
};

// Where two pictures differ, for a failure message.
std::string first_difference(const WindowPixels& a, const WindowPixels& b) {
    for (int y = 0; y < 610; ++y)
        for (int x = 0; x < 800; ++x)
            if (a.at(x, y) != b.at(x, y)) return std::to_string(x) + "," + std::to_string(y);
    return "none";
}

// A paint of a browsing window into pixels, checked against pixels worked out by hand.
// The file holds 40 profiles of 40 levels from the fixture writer: level l (0-based) at
// 5 + 10 l dbar, 25 - 0.1 l degrees and 34.5 + 0.01 l salinity.
class PaintTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.open(argo_sizes(40, 40))); }
    void paint() {
        services.clear_records();
        paint_main_window(app, pixels);
    }
    int count(PixelRect area, Colour colour) const { return pixels.count(area, colour); }
    static int size(PixelRect area) { return (area.right - area.left) * (area.bottom - area.top); }
    WindowFixture window;
    ScriptedServices& services = window.services;
    App& app = window.app;
    WindowPixels pixels;
};

// The inside of the profile plot's axes, right of and below the axis lines.
constexpr PixelRect PROFILE_AXES{566, 51, 779, 519};
constexpr PixelRect TS_AXES{566, 33, 779, 249};

TEST_F(PaintTest, NothingSelected) {
    paint();
    // The outer lines along the top and left edges, their end points left out.
    EXPECT_EQ(count({0, 0, 800, 1}, BLACK), 800);
    EXPECT_EQ(count({0, 0, 1, 610}, BLACK), 610);
    EXPECT_EQ(pixels.at(1, 1), BUTTON_FACE);
    // The box of the profile plot: a white outline, shaded grey on its left and top edges,
    // grey inside; the axes black from (565, 50), their end points left out.
    EXPECT_EQ(count({779, 11, 780, 520}, WHITE), 509);
    EXPECT_EQ(count({541, 519, 780, 520}, WHITE), 239);
    EXPECT_EQ(count({540, 10, 541, 520}, FRAME_GREY), 510);
    EXPECT_EQ(count({540, 10, 780, 11}, FRAME_GREY), 240);
    EXPECT_EQ(count({565, 50, 566, 510}, BLACK), 460);
    EXPECT_EQ(count({565, 50, 770, 51}, BLACK), 205);
    EXPECT_EQ(pixels.at(565, 510), LIGHT_GREY);
    EXPECT_EQ(pixels.at(770, 50), LIGHT_GREY);
    // No curve: the inside of the axes is all grey.
    EXPECT_EQ(count(PROFILE_AXES, LIGHT_GREY), size(PROFILE_AXES));
    // The cleared ring around the box keeps the window's colour.
    EXPECT_EQ(count({539, 9, 540, 522}, BUTTON_FACE), 513);
    EXPECT_EQ(count({780, 9, 782, 522}, BUTTON_FACE), 2 * 513);
    EXPECT_EQ(count({539, 520, 782, 522}, BUTTON_FACE), 2 * 243);
    // The first list row (its text starts at x 30, on the third line) is drawn; the level
    // pane is empty.
    EXPECT_GT(size({30, 42, 291, 58}) - count({30, 42, 291, 58}, BUTTON_FACE), 0);
    EXPECT_EQ(count({330, 10, 539, 520}, BUTTON_FACE), size({330, 10, 539, 520}));
    // The first paint greys "save profile" and disables the level buttons.
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, MenuState>>{{103, MenuState::Greyed}}));
    EXPECT_EQ(services.enables.size(), 5u);
    EXPECT_TRUE(std::none_of(services.enables.begin(), services.enables.end(),
                             [](const auto& e) { return e.second; }));
}

// At 100 dbar (y 96) level 9.5 lies between 95 and 105 dbar: temperature 24.05 at x 729,
// salinity 34.595 at x 654. The deepest level, 395 dbar, is at y 231; below it no curve.
TEST_F(PaintTest, ProfilesPlotDrawsSalinityAndTemperatureCurves) {
    paint();
    ASSERT_EQ(select_row(app.viewer, 4), BrowseResult::Changed);
    paint();
    EXPECT_EQ(count({566, 96, 779, 97}, RED), 1);
    EXPECT_EQ(count({726, 96, 732, 97}, RED), 1);
    EXPECT_EQ(count({566, 96, 779, 97}, BLUE), 1);
    EXPECT_EQ(count({651, 96, 657, 97}, BLUE), 1);
    EXPECT_EQ(count({566, 233, 779, 519}, LIGHT_GREY), size({566, 233, 779, 519}));
    // The level pane now shows the caption and rows.
    EXPECT_GT(size({330, 10, 539, 26}) - count({330, 10, 539, 26}, BUTTON_FACE), 0);
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, MenuState>>{{103, MenuState::Enabled}}));
    EXPECT_EQ(services.menu_redraws, 1);
}

// Temperature 24.05 at y 240 - 24.05 * 208 / 30 = 73; salinity as in the profile plot.
TEST_F(PaintTest, TsDiagramIsDrawnAfterClearingTheLargerBox) {
    ASSERT_EQ(select_row(app.viewer, 4), BrowseResult::Changed);
    paint();
    ASSERT_EQ(toggle_plot_mode(app.viewer), BrowseResult::Changed);
    paint();
    EXPECT_EQ(count({779, 11, 780, 250}, WHITE), 239);
    // The axis between the labels "30" and " 0", whose last columns lie on it.
    EXPECT_EQ(count({565, 41, 566, 229}, BLACK), 188);
    EXPECT_EQ(count({565, 32, 770, 33}, BLACK), 205);
    EXPECT_EQ(count(TS_AXES, RED) + count(TS_AXES, BLUE), 0) << "no profile curve";
    EXPECT_GT(count({648, 60, 660, 80}, BLACK), 0) << "the T-S curve near (654, 73)";
    EXPECT_EQ(count({539, 250, 782, 522}, BUTTON_FACE), size({539, 250, 782, 522}));
    EXPECT_TRUE(services.menu_state_changes.empty()) << "the menu item was already enabled";
    EXPECT_EQ(services.menu_redraws, 0);
}

// A label's blank cell leaves the grey of the box: " 0" starts with one (above y 41,
// where the pressure label "0" begins).
TEST_F(PaintTest, LabelsAreDrawnWithoutBackground) {
    ASSERT_EQ(select_row(app.viewer, 1), BrowseResult::Changed);
    paint();
    EXPECT_EQ(count({557, 32, 565, 41}, LIGHT_GREY), size({557, 32, 565, 41}));
    EXPECT_GT(size({566, 32, 577, 50}) - count({566, 32, 577, 50}, LIGHT_GREY), 0) << "its 0";
    app.viewer.state.plot_mode = PlotMode::TsDiagram;
    paint();
    EXPECT_EQ(count({541, 229, 553, 247}, LIGHT_GREY), size({541, 229, 553, 247}));
}

TEST_F(PaintTest, AfterTheQuitNothingReadsTheArrays) {
    ASSERT_EQ(select_row(app.viewer, 4), BrowseResult::Changed);
    services.box_answers.push_back(ANSWER_OK);
    confirm_quit(app);
    ASSERT_TRUE(app.released);
    ASSERT_FALSE(app.viewer.dataset.levels[PRES]);

    paint();
    EXPECT_EQ(count(PROFILE_AXES, LIGHT_GREY), size(PROFILE_AXES)) << "the box without curves";
    EXPECT_EQ(count({565, 50, 566, 510}, BLACK), 460);
    EXPECT_TRUE(services.menu_state_changes.empty()) << "the menu is gone";
}

// A paint covers everything the one before drew: a long caption, then a short one,
// leaves the same pixels as the short one painted on an empty window.
TEST(PaintPixels, AShorterCaptionCoversALongerOne) {
    ArgoContents contents = argo_sizes(3, 40);
    contents.platform = {"2901234", "99999999", "2901235"};
    contents.juld = {20000.25, 20002.5, 20005.5};  // 2004-10-04, -06, -09
    WindowFixture window;
    ASSERT_TRUE(window.open(contents));
    App& app = window.app;

    WindowPixels over_long;
    ASSERT_EQ(select_row(app.viewer, 2), BrowseResult::Changed);
    paint_main_window(app, over_long);
    const PixelRect caption{330, 10, 540, 26};
    const int long_ink = 210 * 16 - over_long.count(caption, BUTTON_FACE);
    ASSERT_EQ(previous_profile(app.viewer), BrowseResult::Changed);
    paint_main_window(app, over_long);
    WindowPixels fresh;
    paint_main_window(app, fresh);

    EXPECT_GT(long_ink, 0);
    EXPECT_GT(210 * 16 - fresh.count(caption, BUTTON_FACE), 0) << "the short caption is drawn";
    EXPECT_TRUE(over_long == fresh) << "first difference at " << first_difference(over_long, fresh);
    // Beyond the 21st character nothing is left of the longer caption.
    EXPECT_EQ(over_long.count({330 + 20 * 9, 10, 540, 26}, BUTTON_FACE), (540 - 510) * 16);
}

// After a switch to the smaller T-S box, everything below it, the clearing's own outline
// included, is the window's background.
TEST(PaintPixels, NothingOfTheProfilePlotStaysBelowTheTsBox) {
    WindowFixture window;
    ASSERT_TRUE(window.open(argo_sizes(4, 40)));
    App& app = window.app;
    ASSERT_EQ(select_row(app.viewer, 2), BrowseResult::Changed);
    WindowPixels switched;
    paint_main_window(app, switched);
    ASSERT_EQ(toggle_plot_mode(app.viewer), BrowseResult::Changed);
    paint_main_window(app, switched);
    WindowPixels fresh;
    paint_main_window(app, fresh);

    EXPECT_TRUE(switched == fresh) << "first difference at " << first_difference(switched, fresh);
    const PixelRect below{539, 250, 782, 522};
    EXPECT_EQ(switched.count(below, BUTTON_FACE), (782 - 539) * (522 - 250));
    EXPECT_EQ(switched.at(779, 519), BUTTON_FACE);
    EXPECT_EQ(switched.at(779, 249), WHITE) << "the box's own outline";
}

// Stands for the window's wait for its readers: at each wait the window is repainted and
// looked at, after the readers have written the first half of the level arrays when
// `write_arrays` (a stalled reader writes nothing itself).
class RepaintingWait : public ReaderWait {
public:
    RepaintingWait(App& app, WaitOutcome answer, bool write_arrays)
        : app_(app), answer_(answer), write_arrays_(write_arrays) {
        paint_main_window(app_, before_);
        state_ = app_.viewer.state;
        texts_ = app_.viewer.texts;
    }
    WaitOutcome wait_readable(const int* fds, int count, int64_t started_ms,
                              int64_t deadline_ms) override {
        if (write_arrays_) write_first_half();
        ++repaints;
        WindowPixels during;
        paint_main_window(app_, during);
        if (!(during == before_)) faults.push_back("pixels at " + first_difference(during, before_));
        if (!(app_.viewer.state == state_)) faults.push_back("browse state");
        if (!(app_.viewer.texts == texts_)) faults.push_back("pane texts");
        if (answer_ != WaitOutcome::Ready) return answer_;
        return blocking_wait().wait_readable(fds, count, started_ms, deadline_ms);
    }
    // The window as it was when the read began.
    const WindowPixels& before() const { return before_; }

    int repaints = 0;
    std::vector<std::string> faults;  // what a repaint showed that was not there before

private:
    // Pressure down the levels, temperature and salinity fixed: curves that differ from
    // every profile of the file, and zeros beyond what was written.
    void write_first_half() {
        ProfileDataset& d = app_.viewer.dataset;
        const size_t n = static_cast<size_t>(d.n_prof) * d.n_levels;
        for (size_t i = 0; i < n / 2; ++i) {
            d.levels[PRES][i] = 20.0f * static_cast<float>(i % d.n_levels);
            d.levels[TEMP][i] = 10.0f;
            d.levels[PSAL][i] = 33.0f;
        }
    }

    App& app_;
    WaitOutcome answer_;
    bool write_arrays_;
    WindowPixels before_;
    BrowseState state_;
    PaneTexts texts_;
};

EnvEntries stalling_reader(ReaderSettings& settings) { return lying_reader(settings, "stall"); }
EnvEntries reader_stopped_at_socket(ReaderSettings& settings) { return exploited_reader(settings, "socket"); }

struct ReadRepaintRow {
    const char* name;
    bool profile_shown;  // profile 2 is shown before, and the arrays are read again
    EnvEntries (*stand_in)(ReaderSettings&);  // in place of the reader; null: the real one
    WaitOutcome answer;  // of every wait; Cancelled as the user's キャンセル
    bool succeeds;
};
const ReadRepaintRow READ_REPAINT_ROWS[] = {
    {"first selection, read succeeds", false, nullptr, WaitOutcome::Ready, true},
    {"first selection, read cancelled", false, stalling_reader, WaitOutcome::Cancelled, false},
    {"first selection, reader fails", false, reader_stopped_at_socket, WaitOutcome::Ready, false},
    {"profile shown, read again, cancelled", true, stalling_reader, WaitOutcome::Cancelled, false},
};

// A selection becomes what the window shows only once its read has succeeded: every
// repaint during the read, whose readers write the level arrays in place, shows the
// window as before, and so does every paint after a failed or cancelled read.
TEST(PaintDuringARead, ShowsTheWindowAsBeforeUntilTheReadSucceeds) {
    for (const ReadRepaintRow& row : READ_REPAINT_ROWS) {
        SCOPED_TRACE(row.name);
        WindowFixture window;
        ASSERT_TRUE(window.open(argo_sizes(40, 40)));
        App& app = window.app;
        ReaderSettings& reader = app.viewer.dataset.reader;
        reader.side_by_side = SideBySide::Always;  // the file's levels go through readers,
        reader.classic_threads = false;            // not threads of this process
        if (row.profile_shown) {
            ASSERT_EQ(select_row(app.viewer, 2), BrowseResult::Changed);
        }

        const ScopedEnv env(row.stand_in != nullptr ? row.stand_in(reader) : EnvEntries{});
        RepaintingWait wait(app, row.answer, !row.succeeds);
        reader.wait = &wait;
        const BrowseState state_before = app.viewer.state;
        const PaneTexts texts_before = app.viewer.texts;
        window.services.clear_records();
        if (row.profile_shown) {
            EXPECT_EQ(read_dataset_levels(app.viewer.dataset), 1);
        } else {
            app.on_command(2);
        }
        reader.wait = nullptr;

        EXPECT_EQ(wait.faults, std::vector<std::string>{});
        // A stalled reader is always waited for; a fast one may be done before any wait.
        if (row.answer == WaitOutcome::Cancelled) {
            EXPECT_EQ(wait.repaints, 1);
        }
        WindowPixels after;
        paint_main_window(app, after);
        if (row.succeeds) {
            EXPECT_EQ(app.viewer.state.selected, 2);
            EXPECT_FALSE(app.viewer.texts.level_text.empty());
            // Profile 2's temperature at 100 dbar, as read from the file.
            EXPECT_EQ(after.count({726, 96, 732, 97}, RED), 1);
            continue;
        }
        EXPECT_EQ(app.viewer.state, state_before);
        EXPECT_EQ(app.viewer.texts, texts_before);
        EXPECT_TRUE(after == wait.before()) << "first difference at "
                                            << first_difference(after, wait.before());
        if (!row.profile_shown) {
            ASSERT_EQ(window.services.boxes.size(), 1u);
            EXPECT_EQ(window.services.boxes[0].text, READ_FAILED_TEXT);
        }
    }
}

}  // namespace
