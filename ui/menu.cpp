/*
 * Builds the menu bar's table on the first call and hands out the same one by reference
 * afterwards; the figure window entries follow figure_window_kinds.
 */
#include "ui/menu.h"

#include "text/texts.h"
#include "ui/figure_window.h"

namespace {

std::vector<MenuItem> view_items() {
    std::vector<MenuItem> items = {{LIST_MODE_MENU_ITEM, ID_MENU_LIST_MODE}, {PLOT_MODE_MENU_ITEM, ID_MENU_PLOT_MODE}};
    // A separator has no text; its id alone marks it.
    items.push_back({"", MENU_SEPARATOR});
    for (const FigureWindowKind& kind : figure_window_kinds()) items.push_back({kind.menu_text, kind.menu_id});
    return items;
}

}  // namespace

const std::vector<MenuDropDown>& main_menu() {
    static const std::vector<MenuDropDown> menu = {
        {FILE_MENU,
         {{SAVE_LIST_MENU_ITEM, ID_MENU_SAVE_LIST},
          {SAVE_PROFILE_MENU_ITEM, ID_MENU_SAVE_PROFILE},
          {QUIT_MENU_ITEM, ID_MENU_QUIT}}},
        {VIEW_MENU, view_items()},
        {HELP_MENU, {{ABOUT_MENU_ITEM, ID_MENU_ABOUT}}},
    };
    return menu;
}
