#include "tests/scripted_services.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

// `busy_depth` is kept because it is present state: zeroed inside a busy stretch, it would make
// the matching end look unbalanced. Unused answers also stay queued.
void ScriptedServices::clear_records() {
    boxes.clear();
    box_details.clear();
    titles.clear();
    dialogs.clear();
    buttons.clear();
    enables.clear();
    menu_state_changes.clear();
    menu_redraws = menu_destroys = focus_calls = repaints = closes = waits = 0;
    busy_calls = modals_while_busy = 0;
    busy_unbalanced = false;
    loop_ends.clear();
    log.clear();
}

bool ScriptedServices::create_main_window(const WindowPlacement& window, WindowEvents& events) {
    log.push_back("create_window");
    // Recorded before the refusal, so a test can inspect the placement of a window that was
    // refused.
    window_placement = window;
    if (refuse_window) return false;
    events_ = &events;
    window_alive = true;
    return true;
}

void ScriptedServices::show_main_window() {
    log.push_back("show");
    EXPECT_TRUE(window_alive) << "showing a window that does not exist";
    window_shown = true;
}

// Runs steps until an exit code is recorded and returns the first one. A code already recorded on
// entry ends the loop before any step.
int ScriptedServices::run_message_loop() {
    log.push_back("loop");
    while (loop_ends.empty()) {
        if (loop_script.empty() || !events_) {
            ADD_FAILURE() << "the message loop ran out of scripted events without being ended";
            return -1;
        }
        // Taken off the queue before it runs, so a step may itself add to or clear the script.
        auto step = std::move(loop_script.front());
        loop_script.pop_front();
        step(*events_);
    }
    return loop_ends.front();
}

void ScriptedServices::end_message_loop(int exit_code) {
    log.push_back("loop_end " + std::to_string(exit_code));
    // Only recorded; the loop notices once the running step has returned.
    loop_ends.push_back(exit_code);
}

void ScriptedServices::close_main_window() {
    log.push_back("close");
    ++closes;
    if (before_close) before_close();
    EXPECT_TRUE(window_alive) << "closing a window that does not exist";
    if (!window_alive) return;
    // Marked dead before `on_destroy`, so a handler that looks sees no window, and a second close
    // stops at the check above.
    window_alive = false;
    window_shown = false;
    events_->on_destroy();
}

void ScriptedServices::set_window_title(std::string_view caption) {
    log.push_back("title");
    EXPECT_TRUE(window_alive) << "a title for a window that does not exist";
    titles.emplace_back(caption);
}

int ScriptedServices::message_box(bool owned, std::string_view text, std::string_view caption,
                                  BoxIcon icon, BoxButtons buttons_shown, std::string_view detail) {
    log.push_back("box");
    if (busy_depth > 0) ++modals_while_busy;
    boxes.push_back({owned, std::string(text), std::string(caption), icon, buttons_shown});
    box_details.emplace_back(detail);
    // Returns before the queue is touched, so an OK-only box never uses up an answer meant for a
    // later question.
    if (buttons_shown == BoxButtons::Ok) return ANSWER_OK;
    if (box_answers.empty()) {
        ADD_FAILURE() << "no answer queued for the box " << cp932_to_utf8(caption) << ": "
                      << cp932_to_utf8(text);
        // Cancel lets the code under test back out after the failure is noted.
        return ANSWER_CANCEL;
    }
    const int answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

// An empty optional in the queue is the user cancelling; an empty queue returns the same value but
// fails the test.
std::optional<std::string> ScriptedServices::answer_dialog(DialogKind kind,
                                                           const FileDialogSettings& settings) {
    dialogs.push_back({kind, settings});
    if (busy_depth > 0) ++modals_while_busy;
    if (dialog_answers.empty()) {
        ADD_FAILURE() << "no answer queued for the file dialog " << cp932_to_utf8(settings.title);
        return std::nullopt;
    }
    std::optional<std::string> answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedServices::open_file_dialog(const FileDialogSettings& settings) {
    log.push_back("open_dialog");
    return answer_dialog(DialogKind::Open, settings);
}

std::optional<std::string> ScriptedServices::save_file_dialog(const FileDialogSettings& settings) {
    log.push_back("save_dialog");
    return answer_dialog(DialogKind::Save, settings);
}

void ScriptedServices::attach_menu(const std::vector<MenuDropDown>& menu) {
    log.push_back("attach_menu");
    menu_attached = true;
    menu_states.clear();
    for (const MenuDropDown& drop_down : menu)
        for (const MenuItem& item : drop_down.items)
            if (item.id != MENU_SEPARATOR) menu_states[item.id] = MenuState::Enabled;
}

void ScriptedServices::destroy_menu() {
    log.push_back("destroy_menu");
    ++menu_destroys;
    EXPECT_TRUE(menu_attached) << "destroying a menu that is not attached";
    menu_attached = false;
    menu_states.clear();
}

std::optional<MenuState> ScriptedServices::menu_item_state(int id) {
    EXPECT_TRUE(menu_attached && menu_states.contains(id)) << "no menu item " << id;
    // Checked first because operator[] would insert the unknown id.
    if (!menu_states.contains(id)) return std::nullopt;
    return menu_states[id];
}

void ScriptedServices::set_menu_item_state(int id, MenuState state) {
    log.push_back("set_menu_state");
    EXPECT_TRUE(menu_attached && menu_states.contains(id)) << "no menu item " << id;
    menu_states[id] = state;
    // Noted even when the item already had this state.
    menu_state_changes.emplace_back(id, state);
}

void ScriptedServices::redraw_menu_bar() {
    log.push_back("redraw_menu");
    ++menu_redraws;
}

bool ScriptedServices::create_button(const ButtonLayout& button) {
    log.push_back("button");
    // A refused button is recorded too, so `buttons` lists attempts.
    buttons.push_back(button);
    return !refused_buttons.contains(button.id);
}

// Kept out of `log`; only `enables` shows it.
void ScriptedServices::enable_button(int id, bool enabled) { enables.emplace_back(id, enabled); }

void ScriptedServices::focus_main_window() {
    log.push_back("focus");
    ++focus_calls;
}

void ScriptedServices::request_repaint() {
    log.push_back("repaint");
    ++repaints;
}

WaitOutcome ScriptedServices::wait_for_reader(const int* fds, int count, int64_t started_ms,
                                              int64_t deadline_ms) {
    ++waits;
    if (!wait_answers.empty()) {
        const WaitOutcome answer = wait_answers.front();
        wait_answers.pop_front();
        // A queued Ready is used up and then the real wait below runs; any other outcome is
        // returned without looking at the descriptors.
        if (answer != WaitOutcome::Ready) return answer;
    }
    return blocking_wait().wait_readable(fds, count, started_ms, deadline_ms);
}

void ScriptedServices::set_busy(bool busy) {
    // Runs before the depth changes, so the callback sees the old depth.
    if (on_busy) on_busy(busy);
    if (busy) {
        ++busy_calls;
        // Busy stretches may nest: on, on, off leaves a depth of 1 with 2 calls counted.
        ++busy_depth;
    } else if (busy_depth > 0) {
        --busy_depth;
    } else {
        busy_unbalanced = true;
    }
}

void ScriptedServices::open_figure_window(std::string_view caption, int width, int height,
                                          FigureWindowEvents& events) {
    log.push_back("open_figure");
    EXPECT_FALSE(figure_open) << "opening a second figure window";
    figure_open = true;
    figure_caption = caption;
    figure_opened_width = width;
    figure_opened_height = height;
    figure_events = &events;
}

void ScriptedServices::set_figure_caption(std::string_view caption) {
    EXPECT_TRUE(figure_open) << "a caption for a figure window that does not exist";
    figure_caption = caption;
}

void ScriptedServices::show_figure(const Figure& figure, FigurePixels pixels) {
    log.push_back("show_figure");
    EXPECT_TRUE(figure_open) << "a figure for a window that does not exist";
    figures.push_back(figure);
    figure_pixels = std::move(pixels);
}

void ScriptedServices::close_figure_window() {
    log.push_back("close_figure");
    EXPECT_TRUE(figure_open) << "closing a figure window that does not exist";
    figure_open = false;
    figure_events = nullptr;
    ++figure_closes;
}

bool ScriptedServices::resize_figure(int width, int height, double scale) {
    if (!figure_open || figure_events == nullptr) return false;
    figure_events->on_figure_resize(width, height, scale);
    return true;
}

void PrintTo(const ButtonLayout& button, std::ostream* os) {
    *os << "{" << button.id << ", \"" << cp932_to_utf8(button.caption) << "\", " << button.x << ", "
        << button.y << ", " << button.width << ", " << button.height << "}";
}

// Texts are held in CP932 and converted for a UTF-8 terminal; the enums are cast because scoped
// enums have no stream output.
void PrintTo(const BoxRecord& box, std::ostream* os) {
    *os << "{owned " << box.owned << ", \"" << cp932_to_utf8(box.text) << "\", \""
        << cp932_to_utf8(box.caption) << "\", icon " << static_cast<int>(box.icon)
        << ", buttons " << static_cast<int>(box.buttons) << "}";
}

