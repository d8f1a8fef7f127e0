#include "ui/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/window_fixture.h"
#include "ui/dispatch.h"
#include "ui/raster.h"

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
        LineCall{779, 11, 779, 520, BUTTON_FACE},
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

// The paint as pixels, through the window's own raster rules. A glyph is a pattern that
// depends on its bytes, so two different characters leave different pixels; blanks
// draw nothing, as in the window.
class PixelSurface : public Surface {
public:
    PixelSurface() : pixels_(800 * 610, pixel_of(BUTTON_FACE)), buffer_{pixels_.data(), 800, 610, 800} {}
    void line(int x1, int y1, int x2, int y2, Colour colour) override {
        draw_line(buffer_, x1, y1, x2, y2, colour);
    }
    void rectangle(int left, int top, int right, int bottom, Colour outline,
                   Colour fill) override {
        draw_rectangle(buffer_, left, top, right, bottom, outline, fill);
    }
    void text(std::string_view text, int left, int top, int right, int bottom,
              const FontRequest& font, Colour colour, std::optional<Colour> background) override {
        draw_text(buffer_, text, {left, top, right, bottom}, text_cell_metrics(font), background,
                  [&](const GlyphCell& glyph) {
                      unsigned seed = 0;
                      for (char c : glyph.bytes) seed = seed * 31 + static_cast<unsigned char>(c);
                      if (seed <= 0x20) return;
                      const unsigned step = 2 + seed % 5;
                      for (int y = glyph.clip.top; y < glyph.clip.bottom; ++y)
                          for (int x = glyph.clip.left; x < glyph.clip.right; ++x)
                              if (static_cast<unsigned>((x - glyph.cell.left) * 3 +
                                                        (y - glyph.cell.top) + seed) % step == 0)
                                  fill_rect(buffer_, {x, y, x + 1, y + 1}, colour);
                  });
    }
    Colour at(int x, int y) const { return colour_of(*pixel_at(buffer_, x, y)); }
    int count(PixelRect area, Colour colour) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += at(x, y) == colour;
        return n;
    }
    bool operator==(const PixelSurface& other) const { return pixels_ == other.pixels_; }

private:
    std::vector<uint32_t> pixels_;
    PixelBuffer buffer_;
};

// Where two pictures differ, for a failure message.
std::string first_difference(const PixelSurface& a, const PixelSurface& b) {
    for (int y = 0; y < 610; ++y)
        for (int x = 0; x < 800; ++x)
            if (a.at(x, y) != b.at(x, y)) return std::to_string(x) + "," + std::to_string(y);
    return "none";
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


// A paint covers everything the one before drew: a long caption, then a short one,
// leaves the same pixels as the short one painted on an empty window.
TEST(PaintPixels, AShorterCaptionCoversALongerOne) {
    ArgoSpec contents = argo_sizes(3, 40);
    contents.platform = {"2901234", "99999999", "2901235"};
    contents.juld = {20000.25, 20002.5, 20005.5};  // 2004-10-04, -06, -09
    WindowFixture window;
    ASSERT_TRUE(window.open(contents));
    App& app = window.app;

    PixelSurface over_long;
    ASSERT_EQ(select_slot(app.viewer, 2), BrowseResult::Changed);
    paint_main_window(app, over_long);
    const PixelRect caption{330, 10, 540, 26};
    const int long_ink = 210 * 16 - over_long.count(caption, BUTTON_FACE);
    ASSERT_EQ(previous_profile(app.viewer), BrowseResult::Changed);
    paint_main_window(app, over_long);
    PixelSurface fresh;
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
    ASSERT_EQ(select_slot(app.viewer, 2), BrowseResult::Changed);
    PixelSurface switched;
    paint_main_window(app, switched);
    ASSERT_EQ(toggle_plot_mode(app.viewer), BrowseResult::Changed);
    paint_main_window(app, switched);
    PixelSurface fresh;
    paint_main_window(app, fresh);

    EXPECT_TRUE(switched == fresh) << "first difference at " << first_difference(switched, fresh);
    const PixelRect below{539, 250, 782, 522};
    EXPECT_EQ(switched.count(below, BUTTON_FACE), (782 - 539) * (522 - 250));
    EXPECT_EQ(switched.at(779, 519), BUTTON_FACE);
    EXPECT_EQ(switched.at(779, 249), WHITE) << "the box's own outline";
}

}  // namespace
