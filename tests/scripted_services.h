#pragma once
// Window services for tests: boxes and dialogs are answered from queues, and every call
// is recorded. An answer the test did not queue fails the test instead of hanging it.

#include <deque>
#include <functional>
#include <ostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ui/services.h"

struct BoxRecord {
    bool owned;
    std::string text;
    std::string caption;
    BoxIcon icon;
    BoxButtons buttons;
    bool operator==(const BoxRecord&) const = default;
};

enum class DialogKind { Open, Save };
struct DialogRecord {
    DialogKind kind;
    FileDialogSettings settings;
    bool operator==(const DialogRecord&) const = default;
};

class ScriptedServices : public WindowServices {
public:
    // The script.
    int screen_w = 1024;
    int screen_h = 768;
    bool refuse_window = false;
    std::set<int> refused_buttons;  // create_button fails for these ids
    std::deque<int> box_answers;    // for OK/Cancel boxes; an OK-only box answers OK itself
    std::deque<std::optional<std::string>> dialog_answers;
    // What the message loop delivers, one step at a time, until the loop is ended.
    std::deque<std::function<void(WindowEvents&)>> loop_script;
    // How each wait for a reader ends: Cancelled answers as the user's キャンセル would,
    // at once; with nothing queued, or Ready, the wait is a real one.
    std::deque<WaitOutcome> wait_answers;
    // Runs as close_main_window begins, while the App still holds its state.
    std::function<void()> before_close;

    // The record.
    std::optional<WindowPlacement> window_placement;
    bool window_alive = false;
    bool window_shown = false;
    std::vector<BoxRecord> boxes;
    std::vector<std::string> box_details;  // the detail each box of `boxes` carried, or ""
    std::vector<std::string> titles;       // each set_window_title, in order
    std::vector<DialogRecord> dialogs;
    std::vector<ButtonLayout> buttons;
    std::vector<std::pair<int, bool>> enables;  // (id, enabled) per call
    bool menu_attached = false;
    std::map<int, MenuState> menu_states;  // item id -> state, while a menu is attached
    std::vector<std::pair<int, MenuState>> menu_state_changes;
    int menu_redraws = 0;
    int menu_destroys = 0;
    int focus_calls = 0;
    int repaints = 0;
    int waits = 0;
    int closes = 0;
    std::vector<int> loop_ends;
    std::vector<std::string> log;  // call names in order: "box", "open_dialog", "close", ...
    // The busy cursor, kept out of `log`: how often it was set, how deep it is now, and
    // what came while it was set. `on_busy` runs at each set_busy with its argument.
    int busy_calls = 0;
    int busy_depth = 0;
    bool busy_unbalanced = false;  // an end of busy without a busy to end
    int modals_while_busy = 0;     // boxes and dialogs shown under the busy cursor
    std::function<void(bool)> on_busy;
    // The figure window: whether it is open, its caption, the size it opened at, each
    // figure shown with its pixels, and the events it reports to (resize_figure).
    bool figure_open = false;
    std::string figure_caption;
    int figure_opened_width = 0, figure_opened_height = 0;
    std::vector<Figure> figures;
    FigurePixels figure_pixels;  // the last shown
    int figure_closes = 0;
    FigureWindowEvents* figure_events = nullptr;
    // As the window reports a size and scale (false when there is no window to report).
    bool resize_figure(int width, int height, double scale);

    // Forgets what was recorded (not the script, the menu or the window).
    void clear_records();

    int screen_width() override { return screen_w; }
    int screen_height() override { return screen_h; }
    bool create_main_window(const WindowPlacement& window, WindowEvents& events) override;
    void show_main_window() override;
    int run_message_loop() override;
    void end_message_loop(int exit_code) override;
    void close_main_window() override;
    void set_window_title(std::string_view caption) override;
    int message_box(bool owned, std::string_view text, std::string_view caption, BoxIcon icon,
                    BoxButtons buttons, std::string_view detail = {}) override;
    std::optional<std::string> open_file_dialog(const FileDialogSettings& settings) override;
    std::optional<std::string> save_file_dialog(const FileDialogSettings& settings) override;
    void attach_menu(const std::vector<MenuDropDown>& menu) override;
    void destroy_menu() override;
    std::optional<MenuState> menu_item_state(int id) override;
    void set_menu_item_state(int id, MenuState state) override;
    void redraw_menu_bar() override;
    bool create_button(const ButtonLayout& button) override;
    void enable_button(int id, bool enabled) override;
    void focus_main_window() override;
    void request_repaint() override;
    WaitOutcome wait_for_reader(const int* fds, int count, int64_t started_ms,
                                int64_t deadline_ms) override;
    void set_busy(bool busy) override;
    void open_figure_window(std::string_view caption, int width, int height, FigureWindowEvents& events) override;
    void set_figure_caption(std::string_view caption) override;
    void show_figure(const Figure& figure, FigurePixels pixels) override;
    void close_figure_window() override;

private:
    std::optional<std::string> answer_dialog(DialogKind kind, const FileDialogSettings& settings);
    WindowEvents* events_ = nullptr;
};

// Readable failure messages (texts shown as UTF-8).
void PrintTo(const ButtonLayout& button, std::ostream* os);
void PrintTo(const BoxRecord& box, std::ostream* os);
