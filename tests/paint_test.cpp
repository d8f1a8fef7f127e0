#include "ui/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "tests/window_fixture.h"
#include "ui/dispatch.h"

namespace {

const FontRequest ROW_FONT{"Courier", 16, 9};
const FontRequest HEADING_FONT{"ＭＳ　明朝", 16, 9};

// Everything a paint draws before the plot: the outer lines, the panes, the clearing.
std::vector<DrawCall> panes_and_clearing(const PaneTexts& t) {
    return {
        LineCall{0, 0, 800, 0, BLACK},
        LineCall{0, 0, 0, 610, BLACK},
        TextCall{t.list_text, 30, 10, 780, 590, ROW_FONT, BLACK, BUTTON_FACE},
        TextCall{t.level_text, 330, 10, 780, 590, ROW_FONT, BLACK, BUTTON_FACE},
        TextCall{t.list_header, 30, 10, 780, 590, HEADING_FONT, BLACK, BUTTON_FACE},
        TextCall{t.level_header, 330, 10, 780, 590, HEADING_FONT, BLACK, BUTTON_FACE},
        RectCall{540, 10, 780, 520, BLACK, BUTTON_FACE},
        LineCall{541, 11, 541, 519, BUTTON_FACE},
        LineCall{779, 11, 779, 519, BUTTON_FACE},
        LineCall{541, 11, 779, 11, BUTTON_FACE},
        LineCall{541, 519, 779, 519, BUTTON_FACE},
        LineCall{540, 10, 540, 520, BUTTON_FACE},
        LineCall{780, 10, 780, 520, BUTTON_FACE},
        LineCall{540, 10, 780, 10, BUTTON_FACE},
        LineCall{540, 520, 780, 520, BUTTON_FACE},
        LineCall{539, 9, 539, 521, BUTTON_FACE},
        LineCall{781, 9, 781, 521, BUTTON_FACE},
        LineCall{539, 9, 781, 9, BUTTON_FACE},
        LineCall{539, 521, 781, 521, BUTTON_FACE},
    };
}

// The plot's own items as the surface receives them: labels without a background.
std::vector<DrawCall> plot_calls(const PlotPicture& picture) {
    std::vector<DrawCall> calls;
    for (const PlotItem& item : picture) {
        if (const auto* r = std::get_if<PlotRect>(&item))
            calls.push_back(RectCall{r->left, r->top, r->right, r->bottom, r->outline, r->fill});
        else if (const auto* l = std::get_if<PlotLine>(&item))
            calls.push_back(LineCall{l->x1, l->y1, l->x2, l->y2, l->colour});
        else if (const auto* t = std::get_if<PlotLabel>(&item))
            calls.push_back(TextCall{t->text, t->left, t->top, t->right, t->bottom, t->font,
                                     t->colour, std::nullopt});
    }
    return calls;
}

std::vector<DrawCall> joined(std::vector<DrawCall> a, const std::vector<DrawCall>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Box, frame shade and axes of a plot kind, drawn right after the clearing.
std::vector<DrawCall> box_and_axes(int box_bottom, int axis_top, int axis_bottom) {
    return {RectCall{540, 10, 780, box_bottom, WHITE, LIGHT_GREY},
            LineCall{540, 10, 540, box_bottom, FRAME_GREY},
            LineCall{540, 10, 780, 10, FRAME_GREY},
            LineCall{565, axis_top, 565, axis_bottom, BLACK},
            LineCall{565, axis_top, 770, axis_top, BLACK}};
}

std::vector<Colour> curve_colours(const std::vector<DrawCall>& calls, size_t from) {
    std::vector<Colour> colours;
    for (size_t i = from; i < calls.size(); ++i) {
        const auto* line = std::get_if<LineCall>(&calls[i]);
        EXPECT_NE(line, nullptr) << "only curve segments follow the labels";
        if (line && (colours.empty() || colours.back() != line->colour))
            colours.push_back(line->colour);
    }
    return colours;
}

class PaintTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.open(argo_sizes(40, 40)));
    }
    std::vector<DrawCall> paint() {
        RecordingSurface surface;
        services.clear_records();
        paint_main_window(app, surface);
        return surface.calls;
    }
    PlotPicture picture() const {
        return build_plot(app.viewer.state, app.viewer.dataset, app.viewer.dataset.axes);
    }
    WindowFixture window;
    ScriptedServices& services = window.services;
    App& app = window.app;
};

constexpr size_t PLOT_START = 19;  // after the outer lines, panes and clearing

TEST_F(PaintTest, NothingSelected) {
    const std::vector<DrawCall> calls = paint();
    ASSERT_FALSE(app.viewer.texts.list_text.empty());
    EXPECT_TRUE(app.viewer.texts.level_text.empty());
    EXPECT_EQ(calls, joined(panes_and_clearing(app.viewer.texts), plot_calls(picture())));
    // Box, shade, axes and the nine labels; no curve.
    ASSERT_EQ(calls.size(), PLOT_START + 5 + 9);
    EXPECT_EQ(std::vector<DrawCall>(calls.begin() + PLOT_START, calls.begin() + PLOT_START + 5),
              box_and_axes(520, 50, 510));
    // The first paint greys "save profile" and disables the level buttons.
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, int>>{{103, 3}}));
    EXPECT_EQ(services.enables.size(), 5u);
    EXPECT_TRUE(std::none_of(services.enables.begin(), services.enables.end(),
                             [](const auto& e) { return e.second; }));
}

TEST_F(PaintTest, ProfilesPlotDrawsSalinityThenTemperature) {
    paint();
    ASSERT_EQ(select_slot(app.viewer, 4), BrowseResult::Changed);
    const std::vector<DrawCall> calls = paint();
    EXPECT_EQ(calls, joined(panes_and_clearing(app.viewer.texts), plot_calls(picture())));
    EXPECT_EQ(std::vector<DrawCall>(calls.begin() + PLOT_START, calls.begin() + PLOT_START + 5),
              box_and_axes(520, 50, 510));
    EXPECT_EQ(curve_colours(calls, PLOT_START + 5 + 9), (std::vector<Colour>{BLUE, RED}));
    EXPECT_FALSE(app.viewer.texts.level_text.empty());
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, int>>{{103, 0}}));
    EXPECT_EQ(services.menu_redraws, 1);
}

TEST_F(PaintTest, TsDiagramIsDrawnAfterClearingTheLargerBox) {
    ASSERT_EQ(select_slot(app.viewer, 4), BrowseResult::Changed);
    paint();
    ASSERT_EQ(toggle_plot_mode(app.viewer), BrowseResult::Changed);
    const std::vector<DrawCall> calls = paint();
    EXPECT_EQ(calls, joined(panes_and_clearing(app.viewer.texts), plot_calls(picture())));
    EXPECT_EQ(std::vector<DrawCall>(calls.begin() + PLOT_START, calls.begin() + PLOT_START + 5),
              box_and_axes(250, 32, 240));
    EXPECT_EQ(curve_colours(calls, PLOT_START + 5 + 6), (std::vector<Colour>{BLACK}));
    EXPECT_TRUE(services.menu_state_changes.empty()) << "the menu item was already enabled";
    EXPECT_EQ(services.menu_redraws, 0);
}

TEST_F(PaintTest, LabelsAreDrawnWithoutBackground) {
    ASSERT_EQ(select_slot(app.viewer, 1), BrowseResult::Changed);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        app.viewer.state.plot_mode = mode;
        const std::vector<DrawCall> calls = paint();
        size_t labels = 0;
        for (size_t i = PLOT_START; i < calls.size(); ++i)
            if (const auto* text = std::get_if<TextCall>(&calls[i])) {
                ++labels;
                EXPECT_FALSE(text->background);
            }
        EXPECT_EQ(labels, mode == 1 ? 9u : 6u);
    }
}

TEST_F(PaintTest, AfterTheQuitNothingReadsTheArrays) {
    ASSERT_EQ(select_slot(app.viewer, 4), BrowseResult::Changed);
    services.box_answers.push_back(ANSWER_OK);
    confirm_quit(app);
    ASSERT_TRUE(app.released);
    ASSERT_FALSE(app.viewer.dataset.levels.pres);

    const std::vector<DrawCall> calls = paint();
    BrowseState unselected = app.viewer.state;
    unselected.selected = 0;
    const PlotPicture frame_only = build_plot(unselected, app.viewer.dataset, app.viewer.dataset.axes);
    EXPECT_EQ(calls, joined(panes_and_clearing(app.viewer.texts), plot_calls(frame_only)));
    EXPECT_TRUE(services.menu_state_changes.empty()) << "the menu is gone";
}

}  // namespace
