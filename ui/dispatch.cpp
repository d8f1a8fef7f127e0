#include "ui/dispatch.h"

#include <optional>

#include "core/messages.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/save_flows.h"

namespace {

bool is_selected(const App& app) { return app.viewer.state.selected >= 1; }

void show_error(App& app, const char* text) {
    app.services.message_box(true, text, ERROR_CAPTION, BoxIcon::Error, BoxButtons::Ok);
}

// The browse operation of a command, if it names one that applies now.
std::optional<BrowseResult> browse_command(App& app, int id) {
    Viewer& viewer = app.viewer;
    if (id == ID_LIST_MODE || id == ID_MENU_LIST_MODE) return toggle_list_mode(viewer);
    if (id == ID_PLOT_MODE || id == ID_MENU_PLOT_MODE) return toggle_plot_mode(viewer);
    if (id >= 1 && id <= PAGE_SIZE) return select_slot(viewer, id);
    switch (id) {
        case ID_LIST_PAGE_BACK: return list_page_back(viewer);
        case ID_LIST_STEP_BACK: return list_step_back(viewer);
        case ID_LIST_STEP_FORWARD: return list_step_forward(viewer);
        case ID_LIST_PAGE_FORWARD: return list_page_forward(viewer);
    }
    if (!is_selected(app)) return std::nullopt;
    switch (id) {
        case ID_LEVEL_PAGE_BACK: return level_page_back(viewer);
        case ID_LEVEL_STEP_BACK: return level_step_back(viewer);
        case ID_LEVEL_STEP_FORWARD: return level_step_forward(viewer);
        case ID_LEVEL_PAGE_FORWARD: return level_page_forward(viewer);
    }
    return std::nullopt;
}

// The browse operation of a key, if a row of the key table matches.
std::optional<BrowseResult> browse_key(App& app, int key, bool ctrl_down) {
    Viewer& viewer = app.viewer;
    const int32_t selected = viewer.state.selected;
    const bool vertical = key == KEY_UP || key == KEY_DOWN;
    if (key == KEY_LEFT && selected > 1) return previous_profile(viewer);
    if (key == KEY_RIGHT && selected != 0 &&
        static_cast<uint32_t>(selected) < viewer.dataset.n_prof)
        return next_profile(viewer);
    if (vertical && ctrl_down)
        return key == KEY_UP ? list_step_back(viewer) : list_step_forward(viewer);
    if (vertical && selected >= 1)
        return key == KEY_UP ? level_step_back(viewer) : level_step_forward(viewer);
    return std::nullopt;
}

}  // namespace

void show_about(App& app) {
    app.services.message_box(true, "Velmo 簡易版 2008/12/25", "ヴァージョン情報", BoxIcon::None,
                             BoxButtons::Ok);
}

void confirm_quit(App& app) {
    const std::string text = std::string("本当にメインウィンドウを閉じてアプリケーションを終了しますか?") +
                             "\n" +
                             "他のファイルを開く場合は, ここで終了して, 再度アプリケーションを開始してください" +
                             "\n";
    if (app.services.message_box(true, text, "Velmo: アプリケーションの終了", BoxIcon::Question,
                                 BoxButtons::OkCancel) != ANSWER_OK)
        return;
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
    if (id == ID_MENU_ABOUT) show_about(app);
    if (id == ID_QUIT_BUTTON || id == ID_MENU_QUIT) {
        confirm_quit(app);
        return;
    }
    if (id == ID_LIST_SAVE || id == ID_MENU_SAVE_LIST) {
        if (!save_profile_list(app)) return;
    }
    if ((id == ID_LEVEL_SAVE || id == ID_MENU_SAVE_PROFILE) && is_selected(app)) {
        if (!save_profile_levels(app)) return;
    }
    const std::optional<BrowseResult> result = browse_command(app, id);
    if (result == BrowseResult::Failed) {
        show_error(app, READ_FAILED_TEXT);
        return;
    }
    if (result == BrowseResult::NoSuchData) show_error(app, NO_SUCH_DATA_TEXT);
    app.services.request_repaint();
}

void dispatch_key(App& app, int key, KeyModifiers held) {
    if (app.released || held.alt) return;
    if (key == KEY_Q && held.ctrl) {
        confirm_quit(app);
        return;
    }
    if (browse_key(app, key, held.ctrl) == BrowseResult::Changed) app.services.request_repaint();
}
