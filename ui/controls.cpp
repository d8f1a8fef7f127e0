/*
 * Lays out the main window's push buttons for a file of given size and keeps the level controls in
 * step with the selection. A table pairs each fixed button with the ControlSet field that records
 * it; create_controls walks that table, then adds the row buttons, and returns the handles.
 * update_control_states later works from those handles, so a button that was not made is skipped
 * there. Creation sets no enabled state itself.
 */
#include "ui/controls.h"

#include "core/browse.h"
#include "text/texts.h"
#include "ui/menu.h"

namespace {

// One button of the window: where its handle goes and whether this file gets it.
struct ControlRow {
    // A pointer to member, so one loop can fill differently named fields of whichever ControlSet
    // it is building.
    ControlHandle ControlSet::*member;
    ButtonLayout button;
    bool made;
};

std::vector<ControlRow> control_rows(uint32_t n_prof, uint32_t n_levels) {
    // Strictly greater: exactly PAGE_SIZE profiles fit on one page and get no paging buttons.
    // Without them the list save and mode buttons move left, from x 170 and 230 to 10 and 70.
    const bool list_pages = n_prof > static_cast<uint32_t>(PAGE_SIZE);
    const bool level_pages = n_levels > static_cast<uint32_t>(PAGE_SIZE);
    return {
        {&ControlSet::quit_button,
         {ID_QUIT_BUTTON, QUIT_BUTTON_CAPTION, 720, 530, 60, 30}, true},
        {&ControlSet::list_page_back_button,
         {ID_LIST_PAGE_BACK, PAGE_BACK_CAPTION, 10, 530, 30, 30}, list_pages},
        {&ControlSet::list_step_back_button,
         {ID_LIST_STEP_BACK, STEP_BACK_CAPTION, 40, 530, 40, 30}, list_pages},
        {&ControlSet::list_step_forward_button,
         {ID_LIST_STEP_FORWARD, STEP_FORWARD_CAPTION, 90, 530, 40, 30}, list_pages},
        {&ControlSet::list_page_forward_button,
         {ID_LIST_PAGE_FORWARD, PAGE_FORWARD_CAPTION, 130, 530, 30, 30}, list_pages},
        {&ControlSet::list_save_button,
         {ID_LIST_SAVE, SAVE_BUTTON_CAPTION, list_pages ? 170 : 10, 530, 50, 30}, true},
        {&ControlSet::list_mode_button,
         {ID_LIST_MODE, MODE_BUTTON_CAPTION, list_pages ? 230 : 70, 530, 50, 30}, true},
        {&ControlSet::level_page_back_button,
         {ID_LEVEL_PAGE_BACK, PAGE_BACK_CAPTION, 330, 530, 30, 30}, level_pages},
        {&ControlSet::level_step_back_button,
         {ID_LEVEL_STEP_BACK, STEP_BACK_CAPTION, 360, 530, 40, 30}, level_pages},
        {&ControlSet::level_step_forward_button,
         {ID_LEVEL_STEP_FORWARD, STEP_FORWARD_CAPTION, 410, 530, 40, 30}, level_pages},
        {&ControlSet::level_page_forward_button,
         {ID_LEVEL_PAGE_FORWARD, PAGE_FORWARD_CAPTION, 450, 530, 30, 30}, level_pages},
        {&ControlSet::level_save_button,
         {ID_LEVEL_SAVE, SAVE_BUTTON_CAPTION, level_pages ? 490 : 330, 530, 50, 30}, true},
        {&ControlSet::plot_mode_button,
         {ID_PLOT_MODE, MODE_BUTTON_CAPTION, level_pages ? 550 : 540, 530, 50, 30}, true},
    };
}

int row_button_count(uint32_t n_prof) {
    // The comparison is unsigned and comes before the cast, so a count too large for int yields
    // PAGE_SIZE, not a negative number.
    return n_prof < static_cast<uint32_t>(PAGE_SIZE) ? static_cast<int>(n_prof) : PAGE_SIZE;
}

// 16k + 27, the truncation of ((k + 1) + 0.1) * 16 + 10: the button sits one pixel
// below the top of list row k.
ButtonLayout select_button_layout(int k) { return {k, SELECT_BUTTON_CAPTION, 10, 16 * k + 27, 12, 12}; }

}  // namespace

ControlSet create_controls(WindowServices& services, uint32_t n_prof, uint32_t n_levels) {
    ControlSet controls;
    // A handle left empty means not made. The quit button's id is 0, so presence must be tested on
    // the optional, not on the id.
    for (const ControlRow& row : control_rows(n_prof, n_levels))
        if (row.made && services.create_button(row.button)) controls.*row.member = row.button.id;
    for (int k = 1; k <= row_button_count(n_prof); ++k) {
        const ButtonLayout button = select_button_layout(k);
        // A refused button still pushes an empty entry; skipping it would shift later rows away
        // from index k - 1.
        controls.select_buttons.push_back(services.create_button(button) ? ControlHandle(button.id)
                                                                       : std::nullopt);
    }
    return controls;
}

void update_control_states(WindowServices& services, const ControlSet& controls,
                           int32_t selected, bool menu_attached) {
    const bool enabled = selected >= 1;
    if (menu_attached) {
        const std::optional<MenuState> state = services.menu_item_state(ID_MENU_SAVE_PROFILE);
        // The state opposite to the wanted one. An item that reports no state, or already has the
        // wanted one, fails the comparison below and is left alone.
        const MenuState from = enabled ? MenuState::Greyed : MenuState::Enabled;
        const MenuState to = enabled ? MenuState::Enabled : MenuState::Greyed;
        if (state == from) {
            services.set_menu_item_state(ID_MENU_SAVE_PROFILE, to);
            services.redraw_menu_bar();
        }
    }
    // The plot mode button is not listed because its command also runs with no profile selected.
    for (const ControlHandle* button :
         {&controls.level_page_back_button, &controls.level_step_back_button,
          &controls.level_step_forward_button, &controls.level_page_forward_button,
          &controls.level_save_button})
        if (*button) services.enable_button(**button, enabled);
}
