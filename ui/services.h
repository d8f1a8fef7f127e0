#pragma once
// The window-system services the window layer stands on. Qt implements them for the
// real program; a scripted implementation answers from a queue in tests.
// Every text crossing this interface is CP932, except paths, which are native (UTF-8),
// and a box's detail, which is UTF-8 as standard error is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/colour.h"
#include "base/font.h"
#include "client/reader_wait.h"
#include "figure/figure.h"
#include "figure/figure_drawing.h"

enum class BoxIcon { None, Error, Warning, Question };
enum class BoxButtons { Ok, OkCancel };  // OK is the default; Escape answers Cancel
inline constexpr int ANSWER_OK = 1;
inline constexpr int ANSWER_CANCEL = 2;

struct FileFilter {
    std::string label;    // "CSV (*.csv)"
    std::string pattern;  // "*.csv"
    bool operator==(const FileFilter&) const = default;
};

struct FileDialogSettings {
    std::string title;
    std::vector<FileFilter> filters;  // the first is selected
    std::string default_suffix;       // added to a name typed without one
    std::string initial_path;         // native; empty for none
    bool must_exist = false;          // open: only existing files
    bool confirm_overwrite = false;   // save: ask before replacing a file
    bool operator==(const FileDialogSettings&) const = default;
};

struct WindowPlacement {
    std::string caption;
    int x, y, width, height;  // outer frame, screen pixels
    bool operator==(const WindowPlacement&) const = default;
};

struct ButtonLayout {
    int id;
    std::string caption;
    int x, y, width, height;  // client pixels
    bool operator==(const ButtonLayout&) const = default;
};

struct MenuItem {
    std::string text;  // "&" marks the mnemonic
    int id;
    bool operator==(const MenuItem&) const = default;
};
// The id of a menu item that is a separator line: no text, no command, no state.
inline constexpr int MENU_SEPARATOR = -1;
struct MenuDropDown {
    std::string text;
    std::vector<MenuItem> items;
    bool operator==(const MenuDropDown&) const = default;
};
// The neutral panel colour that stands for the system's button face: the window's
// background, the pane texts' background and the clearing of the plot area.
inline constexpr Colour BUTTON_FACE = 0xF0F0F0;

// A menu item takes commands, or is greyed and takes none.
enum class MenuState { Enabled, Greyed };

// The keys the viewer acts on; the toolkit layer maps its keys to them and reports no
// other key.
enum class Key { Left, Up, Right, Down, Q };

// The modifier keys held at a key press.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
};

// The client area, in client pixels. Pens, brushes and fonts are plain values.
class Surface {
public:
    virtual ~Surface() = default;
    // One pixel wide; the end point itself is not drawn.
    virtual void line(int x1, int y1, int x2, int y2, Colour colour) = 0;
    // left <= x < right, top <= y < bottom: a one-pixel ring in `outline`, the inside in `fill`.
    virtual void rectangle(int left, int top, int right, int bottom, Colour outline,
                           Colour fill) = 0;
    // Lines split at "\n", 16 px apart, in cells of 9 px (18 px for a double-byte
    // character), clipped to the rectangle. With a background, each line's extent is
    // filled with it first; without one only the glyphs are drawn.
    virtual void text(std::string_view text, int left, int top, int right, int bottom,
                      const FontRequest& font, Colour colour,
                      std::optional<Colour> background) = 0;
};

// What the window reports; the window layer's logic implements it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void on_command(int id) = 0;
    virtual void on_key(Key key, KeyModifiers held) = 0;
    virtual void on_paint(Surface& surface) = 0;
    virtual void on_destroy() = 0;
};

// What the figure window reports; the window layer's logic implements it.
class FigureWindowEvents {
public:
    virtual ~FigureWindowEvents() = default;
    // Its drawing area is `width` x `height` client pixels at `scale` device pixels each:
    // once it shows, and after each resize or move to a screen of another scale.
    virtual void on_figure_resize(int width, int height, double scale) = 0;
    // The user closed it.
    virtual void on_figure_closed() = 0;
    // The keys it takes are the main window's, and act there.
    virtual void on_figure_key(Key key, KeyModifiers held) = 0;
};

class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual int screen_width() = 0;
    virtual int screen_height() = 0;
    // Makes the hidden main window (button-face background, standard icon, arrow cursor)
    // whose events go to `events`. False when no window results.
    virtual bool create_main_window(const WindowPlacement& window, WindowEvents& events) = 0;
    virtual void show_main_window() = 0;
    // Runs until end_message_loop; returns its exit code.
    virtual int run_message_loop() = 0;
    virtual void end_message_loop(int exit_code) = 0;
    // The default close: destroys the main window, which reports on_destroy.
    virtual void close_main_window() = 0;
    // The caption of the main window, once it exists; before, create_main_window sets it.
    virtual void set_window_title(std::string_view caption) = 0;

    // Modal; owned by the main window or by none. Answers ANSWER_OK or ANSWER_CANCEL.
    // A `detail` (the cause of a failure, as standard error gives it) is shown only on
    // request, below the text; an empty one adds nothing to the box.
    virtual int message_box(bool owned, std::string_view text, std::string_view caption,
                            BoxIcon icon, BoxButtons buttons, std::string_view detail = {}) = 0;
    // Modal to the main window; the chosen native path, or nothing.
    virtual std::optional<std::string> open_file_dialog(const FileDialogSettings& settings) = 0;
    virtual std::optional<std::string> save_file_dialog(const FileDialogSettings& settings) = 0;

    virtual void attach_menu(const std::vector<MenuDropDown>& menu) = 0;
    virtual void destroy_menu() = 0;
    // Nothing for an item the attached menu does not hold.
    virtual std::optional<MenuState> menu_item_state(int id) = 0;
    virtual void set_menu_item_state(int id, MenuState state) = 0;
    virtual void redraw_menu_bar() = 0;

    // False when the button cannot be made.
    virtual bool create_button(const ButtonLayout& button) = 0;
    virtual void enable_button(int id, bool enabled) = 0;

    virtual void focus_main_window() = 0;
    // The hidden main window paints its first frame while the next box shows, so that
    // showing it needs no paint of its own; the frame is painted again if anything asks
    // for a repaint meanwhile. Nothing where a paint costs nothing.
    virtual void prepare_main_window_behind_next_box() {}
    // Repaint the whole client area later, without erasing it.
    virtual void request_repaint() = 0;
    // A read is running (true) or has ended (false): the busy cursor, in balanced pairs.
    virtual void set_busy(bool busy) = 0;

    // The one figure window, a window of its own beside the main window: made and shown
    // at `width` x `height` client pixels when there is none, without taking the keys
    // from the main window; retitled when there is. It reports its size to `events`.
    virtual void open_figure_window(std::string_view caption, int width, int height,
                                    FigureWindowEvents& events) = 0;
    virtual void set_figure_caption(std::string_view caption) = 0;
    // Shows `pixels`, drawn from `figure` at the scale it reported, until the next ones.
    virtual void show_figure(const Figure& figure, FigurePixels pixels) = 0;
    // Closes it, without a report; nothing when there is none.
    virtual void close_figure_window() = 0;

    // Waits for a reader process without freezing the window: Ready once one of the
    // `count` descriptors is readable, TimedOut at `deadline_ms`, Cancelled when the user
    // cancels the modal box "読み込んでいます…" (with a キャンセル button) that shows
    // once 0.5 s have passed since `started_ms` (both of monotonic_ms()).
    virtual WaitOutcome wait_for_reader(const int* fds, int count, int64_t started_ms,
                                        int64_t deadline_ms) = 0;
};

// The window's wait, for the reads that core starts.
class ServicesReaderWait : public ReaderWait {
public:
    explicit ServicesReaderWait(WindowServices& services) : services_(services) {}
    WaitOutcome wait_readable(const int* fds, int count, int64_t started_ms,
                              int64_t deadline_ms) override {
        return services_.wait_for_reader(fds, count, started_ms, deadline_ms);
    }

private:
    WindowServices& services_;
};
