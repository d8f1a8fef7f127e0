#pragma once
// The push buttons of the main window and the rule that enables the level controls.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/services.h"

// Button command ids; the row buttons report 1..PAGE_SIZE.
inline constexpr int ID_QUIT_BUTTON = 0;
inline constexpr int ID_LIST_PAGE_BACK = 1024;
inline constexpr int ID_LIST_STEP_BACK = 1025;
inline constexpr int ID_LIST_STEP_FORWARD = 1026;
inline constexpr int ID_LIST_PAGE_FORWARD = 1027;
inline constexpr int ID_LEVEL_PAGE_BACK = 1028;
inline constexpr int ID_LEVEL_STEP_BACK = 1029;
inline constexpr int ID_LEVEL_STEP_FORWARD = 1030;
inline constexpr int ID_LEVEL_PAGE_FORWARD = 1031;
inline constexpr int ID_LIST_SAVE = 1032;
inline constexpr int ID_LEVEL_SAVE = 1033;
inline constexpr int ID_LIST_MODE = 1034;
inline constexpr int ID_PLOT_MODE = 1035;

// The command id of a button that was made; empty when it was not.
using ControlHandle = std::optional<int>;

struct ControlSet {
    ControlHandle quit_button;
    ControlHandle list_page_back_button;
    ControlHandle list_step_back_button;
    ControlHandle list_step_forward_button;
    ControlHandle list_page_forward_button;
    ControlHandle list_save_button;
    ControlHandle list_mode_button;
    ControlHandle level_page_back_button;
    ControlHandle level_step_back_button;
    ControlHandle level_step_forward_button;
    ControlHandle level_page_forward_button;
    ControlHandle level_save_button;
    ControlHandle plot_mode_button;
    std::vector<ControlHandle> select_buttons;  // row k at index k - 1
    bool operator==(const ControlSet&) const = default;
};

// Makes the buttons that a file of these sizes gets; a button the services refuse stays
// empty.
ControlSet create_controls(WindowServices& services, uint32_t n_prof, uint32_t n_levels);

// Menu item 103 and the five level buttons follow the selection (0 = none). The menu
// item is touched, and the bar redrawn, only when its state really changes; without a
// menu (it was destroyed on quitting) only the buttons are set.
void update_control_states(WindowServices& services, const ControlSet& controls,
                           int32_t selected, bool menu_attached);
