#pragma once
// The menu bar of the main window, with its command ids.

#include <vector>

#include "ui/services.h"

inline constexpr int ID_MENU_SAVE_LIST = 102;
inline constexpr int ID_MENU_SAVE_PROFILE = 103;
inline constexpr int ID_MENU_QUIT = 104;
inline constexpr int ID_MENU_LIST_MODE = 105;
inline constexpr int ID_MENU_PLOT_MODE = 106;
inline constexpr int ID_MENU_ABOUT = 109;

// Three drop-downs, every item enabled as the menu starts; 表示 ends, after a separator,
// with one item for each kind of the figure window (ui/figure_window.h).
const std::vector<MenuDropDown>& main_menu();
