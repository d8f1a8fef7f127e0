#include "ui/paint.h"

#include <type_traits>
#include <variant>

#include "plot/plot.h"
#include "ui/main_window.h"

namespace {

const FontRequest ROW_FONT{ROW_FACE_NAME, 16, 9};
const FontRequest HEADING_FONT{HEADING_FACE_NAME, 16, 9};

// The pane rectangles share their right and bottom edges.
constexpr int LIST_LEFT = 30, LEVEL_LEFT = 330, PANE_TOP = 10, PANE_RIGHT = 780,
              PANE_BOTTOM = 590;

void draw_pane_texts(Surface& surface, const PaneTexts& texts) {
    surface.text(texts.list_text, LIST_LEFT, PANE_TOP, PANE_RIGHT, PANE_BOTTOM, ROW_FONT, BLACK,
                 BUTTON_FACE);
    surface.text(texts.level_text, LEVEL_LEFT, PANE_TOP, PANE_RIGHT, PANE_BOTTOM, ROW_FONT, BLACK,
                 BUTTON_FACE);
    surface.text(texts.list_header, LIST_LEFT, PANE_TOP, PANE_RIGHT, PANE_BOTTOM, HEADING_FONT,
                 BLACK, BUTTON_FACE);
    surface.text(texts.level_header, LEVEL_LEFT, PANE_TOP, PANE_RIGHT, PANE_BOTTOM, HEADING_FONT,
                 BLACK, BUTTON_FACE);
}

// Always the larger box of the profile plot, with a margin of one pixel either side of
// its edges, so nothing of a previous plot survives a switch of plot kind. The second
// line runs on to the bottom edge: both lines that pass the outline's bottom-right
// corner end there otherwise, leaving it black below the smaller box.
void clear_plot_area(Surface& surface) {
    constexpr int l = PLOT_BOX_LEFT, t = PLOT_BOX_TOP, r = PLOT_BOX_RIGHT, b = PLOT_BOX_BOTTOM;
    surface.rectangle(l, t, r, b, BLACK, BUTTON_FACE);
    const int lines[12][4] = {
        {l + 1, t + 1, l + 1, b - 1}, {r - 1, t + 1, r - 1, b},
        {l + 1, t + 1, r - 1, t + 1}, {l + 1, b - 1, r - 1, b - 1},
        {l, t, l, b},                 {r, t, r, b},
        {l, t, r, t},                 {l, b, r, b},
        {l - 1, t - 1, l - 1, b + 1}, {r + 1, t - 1, r + 1, b + 1},
        {l - 1, t - 1, r + 1, t - 1}, {l - 1, b + 1, r + 1, b + 1},
    };
    for (const auto& line : lines) surface.line(line[0], line[1], line[2], line[3], BUTTON_FACE);
}

void draw_plot(Surface& surface, const PlotPicture& picture) {
    for (const PlotItem& item : picture) {
        std::visit(
            [&surface](const auto& it) {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, PlotRect>)
                    surface.rectangle(it.left, it.top, it.right, it.bottom, it.outline, it.fill);
                else if constexpr (std::is_same_v<T, PlotLine>)
                    surface.line(it.x1, it.y1, it.x2, it.y2, it.colour);
                else
                    surface.text(it.text, it.left, it.top, it.right, it.bottom, it.font,
                                 it.colour, std::nullopt);
            },
            item);
    }
}

}  // namespace

void paint_main_window(App& app, Surface& surface) {
    const BrowseState& state = app.viewer.state;
    update_control_states(app.services, app.controls, state.selected, app.menu_attached);

    surface.line(0, 0, MAIN_WINDOW_WIDTH, 0, BLACK);
    surface.line(0, 0, 0, MAIN_WINDOW_HEIGHT, BLACK);
    draw_pane_texts(surface, app.viewer.texts);
    paint_plot_area(app.viewer, app.released, surface);
}

void paint_plot_area(const Viewer& viewer, bool released, Surface& surface) {
    clear_plot_area(surface);

    // The curves come from the selection's own copy of its levels, which a read leaves
    // alone; once the arrays are given back, the plot is drawn without curves.
    const SelectedLevels& selected = viewer.selected_levels;
    ProfileLevels plotted;
    if (!released)
        plotted = {selected.pres.data(), selected.temp.data(), selected.psal.data(),
                   selected.pres.size()};
    draw_plot(surface, build_plot(viewer.state.plot_mode, plotted, viewer.dataset.axes,
                                  viewer.options.pressure_max));
}
