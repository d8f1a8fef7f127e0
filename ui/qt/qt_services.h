#pragma once
// The window-system services on Qt 6 Widgets: one main window with a menu bar and a
// client widget whose top-left corner is the origin of every position.

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

#include "ui/qt/figure_widget.h"
#include "ui/qt/qt_surface.h"
#include "ui/services.h"

class QtServices;

// The client area: keeps the framebuffer, paints through it and reports keys.
class ClientWidget : public QWidget {
public:
    ClientWidget(QtServices& services, QWidget* parent);
    const QImage& framebuffer() const { return framebuffer_; }
    int framebuffer_scale() const { return scale_; }  // its pixels per client pixel
    int paint_count() const { return paint_count_; }  // paints the viewer drew
    void request_paint();
    // Paints the frame now if one is asked for, while the window may still be hidden.
    void paint_ahead();
    // A frame is painted and nothing has asked for another since.
    bool painted() const { return paint_count_ > 0 && !paint_requested_; }
    void handle_key(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paint_if_requested();

    QtServices& services_;
    QImage framebuffer_;
    GlyphRenderer glyphs_;
    int scale_ = 1;
    int paint_count_ = 0;
    bool paint_requested_ = true;  // the first paint, a resize, or request_repaint
};

class MainWindow : public QMainWindow {
public:
    MainWindow(QtServices& services, QSize outer_size);
    ClientWidget* client() const { return client_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit_outer_size();

    QtServices& services_;
    ClientWidget* client_;
    QSize outer_size_;
    bool frame_fitted_ = false;
};


// The program's icon, also the main window's.
QIcon velmo_icon();
// The viewer's key for a Qt key; nothing for the keys it does not act on.
std::optional<Key> viewer_key(int qt_key);

// A QApplication must exist for the life of the services.
class QtServices : public WindowServices {
public:
    QtServices();
    ~QtServices() override;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    int screen_width() override;
    int screen_height() override;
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

    bool create_button(const ButtonLayout& wanted) override;
    void enable_button(int id, bool enabled) override;

    void focus_main_window() override;
    void prepare_main_window_behind_next_box() override { prepare_behind_box_ = true; }
    void request_repaint() override;
    WaitOutcome wait_for_reader(const int* fds, int count, int64_t started_ms,
                                int64_t deadline_ms) override;
    void set_busy(bool busy) override;
    void open_figure_window(std::string_view caption, int width, int height, FigureWindowEvents& events) override;
    void set_figure_caption(std::string_view caption) override;
    void show_figure(const Figure& figure, FigurePixels pixels) override;
    void close_figure_window() override;
    bool busy() const { return busy_depth_ > 0; }

    // For the window tests: what the window holds while it lives (null once destroyed).
    MainWindow* main_window() const { return window_; }
    ClientWidget* client() const { return window_ ? window_->client() : nullptr; }
    QPushButton* button(int id) const;
    QAction* menu_action(int id) const;
    FigureWidget* figure_window() const { return figure_.data(); }

    // The window's own reports, from its widgets.
    WindowEvents* events() const { return events_; }
    void window_destroyed();

    // For the window tests: the wait box while it shows, else null.
    QMessageBox* wait_box() const { return wait_box_ && wait_box_->isVisible() ? wait_box_.data() : nullptr; }

private:
    std::optional<std::string> file_dialog(const FileDialogSettings& settings, bool save);
    void show_wait_box();
    void end_wait_box();

    QPointer<MainWindow> window_;
    QPointer<FigureWidget> figure_;
    WindowEvents* events_ = nullptr;
    std::map<int, QPointer<QPushButton>> buttons_;
    std::map<int, QPointer<QAction>> actions_;
    std::map<int, MenuState> menu_states_;
    std::vector<QPointer<MainWindow>> retired_;  // destroyed, awaiting deletion
    // One box for a whole wait, however often the readers' data wakes it: hidden only
    // once the event loop runs with no wait following (or a box or the end of the read
    // comes first).
    QPointer<QMessageBox> wait_box_;
    QTimer wait_box_end_;
    int busy_depth_ = 0;
    bool loop_running_ = false;
    bool prepare_behind_box_ = false;
    std::optional<int> quit_code_;  // an end asked for before the loop ran
};
