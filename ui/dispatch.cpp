#include "ui/dispatch.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/browse.h"
#include "core/messages.h"
#include "core/shown_levels.h"
#include "text/texts.h"
#include "ui/controls.h"
#include "ui/figure_window.h"
#include "ui/main_window.h"
#include "ui/menu.h"
#include "ui/save_flows.h"

namespace {

bool is_selected(const App& app) { return app.viewer.state.selected >= 1; }

void show_error(App& app, const char* text, const std::string& cause = {}) {
    app.services.message_box(true, text, ERROR_CAPTION, BoxIcon::Error, BoxButtons::Ok, cause);
}

// A read may decide what the title names (the automatic pressure axis, at the first
// selection); the title then says what is shown now.
void follow_title(App& app, const std::string& before) {
    if (app.released) return;
    const std::string now = main_window_title(app.viewer.options);
    if (now != before) app.services.set_window_title(now);
}

// What a command leaves to do once it has run.
enum class After { Repaint, Nothing };

// A failed read leaves the window as it was, so nothing is repainted; a missing row is
// reported and the window repainted as after any other command.
After after_browse(App& app, BrowseResult result) {
    switch (result) {
        case BrowseResult::Failed: {
            // The box says what failed; its details say why in Japanese, standard error in
            // English, for scripts.
            const std::string cause = cause_of(app.viewer.read_failure);
            std::fprintf(stderr, "velmo: %s\n",
                         failure_line(app.viewer.dataset.path, READ_FAILED_TEXT, cause).c_str());
            const std::string hint = shown_variables_hint(app.viewer.dataset, app.viewer.options, app.viewer.read_failure);
            if (!hint.empty()) std::fprintf(stderr, "velmo: %s\n", hint.c_str());
            show_error(app, READ_FAILED_TEXT, box_cause_of(app.viewer.read_failure));
            return After::Nothing;
        }
        case BrowseResult::NoSuchData: show_error(app, NO_SUCH_DATA_TEXT); return After::Repaint;
        case BrowseResult::Changed:
        case BrowseResult::Ignored: break;
    }
    return After::Repaint;
}

// The level moves act only once a profile is selected.
After level_move(App& app, BrowseResult (*move)(Viewer&)) {
    return is_selected(app) ? after_browse(app, move(app.viewer)) : After::Repaint;
}

// A save flow that ended before its write (declined, no file) leaves nothing to repaint.
After after_save(bool reached_write) { return reached_write ? After::Repaint : After::Nothing; }

After run_command(App& app, int id) {
    Viewer& viewer = app.viewer;
    switch (id) {
        case ID_MENU_ABOUT: show_about(app); return After::Repaint;
        case ID_QUIT_BUTTON:
        case ID_MENU_QUIT: confirm_quit(app); return After::Nothing;
        case ID_LIST_SAVE:
        case ID_MENU_SAVE_LIST: return after_save(save_profile_list(app));
        case ID_LEVEL_SAVE:
        case ID_MENU_SAVE_PROFILE:
            return is_selected(app) ? after_save(save_profile_levels(app)) : After::Repaint;
        case ID_LIST_MODE:
        case ID_MENU_LIST_MODE: return after_browse(app, toggle_list_mode(viewer));
        case ID_PLOT_MODE:
        case ID_MENU_PLOT_MODE: return after_browse(app, toggle_plot_mode(viewer));
        case ID_LIST_PAGE_BACK: return after_browse(app, list_page_back(viewer));
        case ID_LIST_STEP_BACK: return after_browse(app, list_step_back(viewer));
        case ID_LIST_STEP_FORWARD: return after_browse(app, list_step_forward(viewer));
        case ID_LIST_PAGE_FORWARD: return after_browse(app, list_page_forward(viewer));
        case ID_LEVEL_PAGE_BACK: return level_move(app, level_page_back);
        case ID_LEVEL_STEP_BACK: return level_move(app, level_step_back);
        case ID_LEVEL_STEP_FORWARD: return level_move(app, level_step_forward);
        case ID_LEVEL_PAGE_FORWARD: return level_move(app, level_page_forward);
        default: break;
    }
    // The figure window is a window of its own: the main window stays as it is.
    if (const FigureWindowKind* kind = figure_window_kind(id)) {
        open_figure_window(app, *kind);
        return After::Nothing;
    }
    // The row buttons report their row; any other id changes nothing but is repainted.
    if (id >= 1 && id <= PAGE_SIZE) return after_browse(app, select_row(viewer, id));
    return After::Repaint;
}

// The browse operation of a key: Left and Right step through the profiles, Up and Down
// move the list with Ctrl held and the levels without it.
std::optional<BrowseResult> browse_key(App& app, Key key, bool ctrl_down) {
    Viewer& viewer = app.viewer;
    const int32_t selected = viewer.state.selected;
    const bool vertical = key == Key::Up || key == Key::Down;
    if (key == Key::Left && selected > 1) return previous_profile(viewer);
    if (key == Key::Right && selected != 0 &&
        static_cast<uint32_t>(selected) < viewer.dataset.n_prof)
        return next_profile(viewer);
    if (vertical && ctrl_down)
        return key == Key::Up ? list_step_back(viewer) : list_step_forward(viewer);
    if (vertical && selected >= 1)
        return key == Key::Up ? level_step_back(viewer) : level_step_forward(viewer);
    return std::nullopt;
}

}  // namespace

void show_about(App& app) {
    app.services.message_box(true, ABOUT_TEXT, ABOUT_CAPTION, BoxIcon::None, BoxButtons::Ok);
}

void confirm_quit(App& app) {
    if (app.services.message_box(true, QUIT_QUESTION, QUIT_CAPTION, BoxIcon::Question,
                                 BoxButtons::OkCancel) != ANSWER_OK)
        return;
    close_figure_window(app);
    release_dataset(app.viewer.dataset);
    app.released = true;
    app.services.destroy_menu();
    app.menu_attached = false;
    app.services.close_main_window();
}

// Once the dataset is given back the window is on its way out; a late event must not
// reach the operations, which would read the released arrays.
void dispatch_command(App& app, int id) {
    if (app.released) return;
    app.services.focus_main_window();
    const std::string title = main_window_title(app.viewer.options);
    const After after = run_command(app, id);
    follow_title(app, title);
    if (after == After::Repaint) app.services.request_repaint();
    if (!app.released) follow_selection(app);
}

void dispatch_key(App& app, Key key, KeyModifiers held) {
    if (app.released || held.alt) return;
    if (key == Key::Q && held.ctrl) {
        confirm_quit(app);
        return;
    }
    const std::string title = main_window_title(app.viewer.options);
    const std::optional<BrowseResult> result = browse_key(app, key, held.ctrl);
    follow_title(app, title);
    if (result == BrowseResult::Changed) app.services.request_repaint();
    follow_selection(app);
}
