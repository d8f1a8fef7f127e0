#include "ui/controls.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/scripted_services.h"
#include "ui/menu.h"

namespace {

struct ControlsCase {
    const char* name;
    uint32_t n_prof, n_levels;
    std::vector<ButtonLayout> fixed;  // every button but the row buttons, in creation order
    int rows;                       // row buttons 1..rows follow
};

const ButtonLayout QUIT{0, "終了", 720, 530, 60, 30};
const std::vector<ButtonLayout> LIST_PAGING = {{1024, "<<", 10, 530, 30, 30},
                                             {1025, "<", 40, 530, 40, 30},
                                             {1026, ">", 90, 530, 40, 30},
                                             {1027, ">>", 130, 530, 30, 30}};
const std::vector<ButtonLayout> LEVEL_PAGING = {{1028, "<<", 330, 530, 30, 30},
                                              {1029, "<", 360, 530, 40, 30},
                                              {1030, ">", 410, 530, 40, 30},
                                              {1031, ">>", 450, 530, 30, 30}};

std::vector<ButtonLayout> join(std::initializer_list<std::vector<ButtonLayout>> parts) {
    std::vector<ButtonLayout> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<ControlsCase> CONTROLS_CASES = {
    {"seven_profiles_few_levels", 7, 5,
     {QUIT, {1032, "保存", 10, 530, 50, 30}, {1034, "表示", 70, 530, 50, 30},
      {1033, "保存", 330, 530, 50, 30}, {1035, "表示", 540, 530, 50, 30}},
     7},
    {"thirty_of_each", 30, 30,
     {QUIT, {1032, "保存", 10, 530, 50, 30}, {1034, "表示", 70, 530, 50, 30},
      {1033, "保存", 330, 530, 50, 30}, {1035, "表示", 540, 530, 50, 30}},
     30},
    {"thirty_one_profiles_thirty_levels", 31, 30,
     join({{QUIT}, LIST_PAGING,
           {{1032, "保存", 170, 530, 50, 30}, {1034, "表示", 230, 530, 50, 30},
            {1033, "保存", 330, 530, 50, 30}, {1035, "表示", 540, 530, 50, 30}}}),
     30},
    {"thirty_profiles_thirty_one_levels", 30, 31,
     join({{QUIT, {1032, "保存", 10, 530, 50, 30}, {1034, "表示", 70, 530, 50, 30}},
           LEVEL_PAGING,
           {{1033, "保存", 490, 530, 50, 30}, {1035, "表示", 550, 530, 50, 30}}}),
     30},
    {"no_profiles", 0, 0,
     {QUIT, {1032, "保存", 10, 530, 50, 30}, {1034, "表示", 70, 530, 50, 30},
      {1033, "保存", 330, 530, 50, 30}, {1035, "表示", 540, 530, 50, 30}},
     0},
};

void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.name; }

class CreateControls : public testing::TestWithParam<ControlsCase> {};

TEST_P(CreateControls, MakesTheButtonsOfTheFileSizesInOrder) {
    const ControlsCase& c = GetParam();
    std::vector<ButtonLayout> expected = c.fixed;
    // Row k stands beside list row k: 43 for the first, 16 pixels further for each next.
    for (int k = 1; k <= c.rows; ++k) expected.push_back({k, " ", 10, 43 + 16 * (k - 1), 12, 12});

    ScriptedServices services;
    const ControlSet controls = create_controls(services, c.n_prof, c.n_levels);
    EXPECT_EQ(services.buttons, expected);
    EXPECT_EQ(control_layouts(c.n_prof, c.n_levels), expected);

    ASSERT_EQ(controls.select_buttons.size(), static_cast<size_t>(c.rows));
    for (int k = 1; k <= c.rows; ++k) EXPECT_EQ(controls.select_buttons[k - 1], k);
    EXPECT_EQ(controls.quit_button, 0);
    EXPECT_EQ(controls.list_save_button, 1032);
    EXPECT_EQ(controls.plot_mode_button, 1035);
    EXPECT_EQ(controls.list_page_back_button.has_value(), c.n_prof > 30);
    EXPECT_EQ(controls.level_page_forward_button.has_value(), c.n_levels > 30);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CreateControls, testing::ValuesIn(CONTROLS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreateControls, LastRowButtonStandsAt507) {
    ScriptedServices services;
    create_controls(services, 9999, 1999);
    ASSERT_FALSE(services.buttons.empty());
    EXPECT_EQ(services.buttons.back(), (ButtonLayout{30, " ", 10, 507, 12, 12}));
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

TEST_F(ControlStates, GreysTheMenuItemOnlyWhenItWasEnabled) {
    update(0);
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, int>>{{103, 3}}));
    EXPECT_EQ(services.menu_redraws, 1);
    EXPECT_EQ(services.enables, level_buttons(false));

    update(0);
    EXPECT_TRUE(services.menu_state_changes.empty());
    EXPECT_EQ(services.menu_redraws, 0);
    EXPECT_EQ(services.enables, level_buttons(false));
}

TEST_F(ControlStates, EnablesTheMenuItemOnlyWhenItWasGreyed) {
    update(0);
    update(7);
    EXPECT_EQ(services.menu_state_changes, (std::vector<std::pair<int, int>>{{103, 0}}));
    EXPECT_EQ(services.menu_redraws, 1);
    EXPECT_EQ(services.enables, level_buttons(true));

    update(1);
    EXPECT_TRUE(services.menu_state_changes.empty());
    EXPECT_EQ(services.menu_redraws, 0);
    EXPECT_EQ(services.enables, level_buttons(true));
    EXPECT_EQ(services.menu_states[103], MENU_STATE_ENABLED);
    EXPECT_EQ(services.menu_states[102], MENU_STATE_ENABLED);
}

TEST_F(ControlStates, AnyOtherMenuStateIsLeftAlone) {
    services.set_menu_item_state(103, 1);
    for (int32_t selected : {0, 5}) {
        update(selected);
        EXPECT_TRUE(services.menu_state_changes.empty());
        EXPECT_EQ(services.menu_redraws, 0);
    }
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
