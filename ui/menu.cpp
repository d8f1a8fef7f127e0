/*
 * Builds the table of menu captions and command ids on the first call and returns that same table
 * afterwards, so references to it stay valid.
 */
#include "ui/menu.h"

#include "text/texts.h"

const std::vector<MenuDropDown>& main_menu() {
    static const std::vector<MenuDropDown> menu = {
        {FILE_MENU,
         {{SAVE_LIST_MENU_ITEM, ID_MENU_SAVE_LIST},
          {SAVE_PROFILE_MENU_ITEM, ID_MENU_SAVE_PROFILE},
          {QUIT_MENU_ITEM, ID_MENU_QUIT}}},
        {VIEW_MENU,
         {{LIST_MODE_MENU_ITEM, ID_MENU_LIST_MODE},
          {PLOT_MODE_MENU_ITEM, ID_MENU_PLOT_MODE}}},
        {HELP_MENU, {{ABOUT_MENU_ITEM, ID_MENU_ABOUT}}},
    };
    return menu;
}
