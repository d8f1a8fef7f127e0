#include "ui/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/scripted_services.h"
#include "ui/menu.h"

namespace {

// The exact captions and positions are checked once, on the real widgets (tests/qt);
// here the rules that hold for every file size.
struct Sizes {
    uint32_t n_prof, n_levels;
};
const Sizes SIZES[] = {{7, 5}, {30, 30}, {31, 30}, {30, 31}, {0, 0}, {9999, 1999}};

bool overlap(const ButtonLayout& a, const ButtonLayout& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool made(const std::vector<ButtonLayout>& buttons, int id) {
    for (const ButtonLayout& b : buttons)
        if (b.id == id) return true;
    return false;
}

// The leftmost button of the bottom row between two x positions.
int leftmost_bottom(const std::vector<ButtonLayout>& buttons, int from, int to) {
    int left = to;
    for (const ButtonLayout& b : buttons)
        if (b.y == 530 && b.x >= from && b.x < to) left = std::min(left, b.x);
    return left;
}

TEST(CreateControls, ButtonsFollowTheFileSizes) {
    for (const Sizes& size : SIZES) {
        SCOPED_TRACE(std::to_string(size.n_prof) + " profiles, " + std::to_string(size.n_levels) +
                     " levels");
        ScriptedServices services;
        const ControlSet controls = create_controls(services, size.n_prof, size.n_levels);
        const std::vector<ButtonLayout>& buttons = services.buttons;

        // Paging buttons only where a pane holds more than one page.
        const bool list_pages = size.n_prof > 30, level_pages = size.n_levels > 30;
        for (int id : {ID_LIST_PAGE_BACK, ID_LIST_STEP_BACK, ID_LIST_STEP_FORWARD, ID_LIST_PAGE_FORWARD})
            EXPECT_EQ(made(buttons, id), list_pages) << id;
        for (int id : {ID_LEVEL_PAGE_BACK, ID_LEVEL_STEP_BACK, ID_LEVEL_STEP_FORWARD, ID_LEVEL_PAGE_FORWARD})
            EXPECT_EQ(made(buttons, id), level_pages) << id;
        EXPECT_EQ(controls.list_page_back_button.has_value(), list_pages);
        EXPECT_EQ(controls.level_page_forward_button.has_value(), level_pages);
        for (int id : {ID_QUIT_BUTTON, ID_LIST_SAVE, ID_LIST_MODE, ID_LEVEL_SAVE, ID_PLOT_MODE})
            EXPECT_TRUE(made(buttons, id)) << id;

        // One row button per list row shown, each one pixel below the top of its row (the
        // rows start after two heading lines at y 10, 16 pixels apart).
        const size_t rows = std::min<uint32_t>(size.n_prof, 30);
        ASSERT_EQ(controls.select_buttons.size(), rows);
        for (size_t k = 1; k <= rows; ++k) {
            EXPECT_EQ(controls.select_buttons[k - 1], static_cast<int>(k));
            const ButtonLayout& row = buttons[buttons.size() - rows + k - 1];
            EXPECT_EQ(row.id, static_cast<int>(k));
            EXPECT_EQ(row.y, 10 + 16 * static_cast<int>(k + 1) + 1);
            EXPECT_EQ(row.x, 10);
        }

        // Inside the client, none over another, each pane's row packed from its left edge.
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_GE(buttons[i].x, 0);
            EXPECT_LE(buttons[i].x + buttons[i].width, 800);
            EXPECT_LE(buttons[i].y + buttons[i].height, 610);
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(overlap(buttons[i], buttons[j])) << buttons[i].id << " " << buttons[j].id;
        }
        EXPECT_EQ(leftmost_bottom(buttons, 0, 330), 10);
        EXPECT_EQ(leftmost_bottom(buttons, 330, 720), 330);
    }
}

TEST(CreateControls, ARefusedButtonLeavesItsMemberEmpty) {
    ScriptedServices services;
    services.refused_buttons = {1029, 1033, 2};
    const ControlSet controls = create_controls(services, 40, 40);
    EXPECT_FALSE(controls.level_step_back_button);
    EXPECT_FALSE(controls.level_save_button);
    EXPECT_FALSE(controls.select_buttons[1]);
    EXPECT_EQ(controls.select_buttons[2], 3);
    EXPECT_EQ(controls.level_step_forward_button, 1030);
}

// The level buttons and menu item 103 follow the selection.
class ControlStates : public testing::Test {
protected:
    void SetUp() override { services.attach_menu(main_menu()); }
    void update(int32_t selected) {
        services.clear_records();
        update_control_states(services, controls, selected, true);
    }
    std::vector<std::pair<int, bool>> level_buttons(bool enabled) const {
        return {{1028, enabled}, {1029, enabled}, {1030, enabled}, {1031, enabled},
                {1033, enabled}};
    }
    ScriptedServices services;
    ControlSet controls = create_controls(services, 40, 40);
};

// Selections one after the other: the menu item is greyed or enabled, and the menu
// redrawn, only when its state changes; the level buttons follow every time.
TEST_F(ControlStates, TheMenuItemChangesOnlyWhenTheSelectionChangesIt) {
    const struct Step {
        const char* what;
        int32_t selected;
        std::vector<std::pair<int, MenuState>> menu_state_changes;
        bool levels_enabled;
    } steps[] = {
        {"nothing selected: greyed", 0, {{103, MenuState::Greyed}}, false},
        {"still nothing: left greyed", 0, {}, false},
        {"a profile: enabled", 7, {{103, MenuState::Enabled}}, true},
        {"another profile: left enabled", 1, {}, true},
    };
    for (const Step& step : steps) {
        update(step.selected);
        EXPECT_EQ(services.menu_state_changes, step.menu_state_changes) << step.what;
        EXPECT_EQ(services.menu_redraws, step.menu_state_changes.empty() ? 0 : 1) << step.what;
        EXPECT_EQ(services.enables, level_buttons(step.levels_enabled)) << step.what;
    }
    EXPECT_EQ(services.menu_states[103], MenuState::Enabled);
    EXPECT_EQ(services.menu_states[102], MenuState::Enabled) << "the other items are left alone";
}

TEST_F(ControlStates, SkipsButtonsThatWereNotMade) {
    ScriptedServices few;
    few.attach_menu(main_menu());
    const ControlSet only_save = create_controls(few, 40, 30);
    update_control_states(few, only_save, 3, true);
    EXPECT_EQ(few.enables, (std::vector<std::pair<int, bool>>{{1033, true}}));

    few.refused_buttons = {1033};
    const ControlSet none = create_controls(few, 40, 30);
    few.clear_records();
    update_control_states(few, none, 3, true);
    EXPECT_TRUE(few.enables.empty());
}

TEST_F(ControlStates, WithoutAMenuOnlyTheButtonsChange) {
    services.destroy_menu();
    services.clear_records();
    update_control_states(services, controls, 0, false);
    EXPECT_TRUE(services.menu_state_changes.empty());
    EXPECT_EQ(services.menu_redraws, 0);
    EXPECT_EQ(services.enables, level_buttons(false));
}

}  // namespace
