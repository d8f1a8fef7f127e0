#include "ui/qt/qt_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QPainter>
#include <QScreen>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "text/texts.h"
#include "ui/qt/figure_widget.h"
#include "ui/qt/qt_japanese.h"
#include "ui/qt/qt_text.h"

namespace {

QColor button_face() {
    const Rgb rgb = rgb_of(BUTTON_FACE);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

void paint_button_face(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, button_face());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Runs `then` from the event loop once `widget` has had its first paint.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

QMessageBox::Icon qt_icon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error: return QMessageBox::Critical;
        case BoxIcon::Warning: return QMessageBox::Warning;
        case BoxIcon::Question: return QMessageBox::Question;
        case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The filter "*.*" stands for every file; Qt reads it literally, as names with a dot.
QString qt_pattern(const std::string& pattern) {
    QString result = qt_text(pattern);
    result.replace(QLatin1Char(';'), QLatin1Char(' '));
    return result == QStringLiteral("*.*") ? QStringLiteral("*") : result;
}

// Shown by its own label alone (HideNameFilterDetails drops the last parentheses), while
// the patterns that Qt reads from those parentheses do the filtering.
QString qt_name_filter(const FileFilter& filter) {
    return qt_text(filter.label) + QStringLiteral(" (") + qt_pattern(filter.pattern) +
           QStringLiteral(")");
}

// A modal opened under the busy cursor shows the arrow while it waits for an answer.
class ArrowWhileModal {
public:
    explicit ArrowWhileModal(bool busy) : pushed_(busy) {
        if (pushed_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileModal() {
        if (pushed_) QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileModal(const ArrowWhileModal&) = delete;
    ArrowWhileModal& operator=(const ArrowWhileModal&) = delete;

private:
    bool pushed_;
};

}  // namespace

std::optional<Key> viewer_key(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Left: return Key::Left;
        case Qt::Key_Up: return Key::Up;
        case Qt::Key_Right: return Key::Right;
        case Qt::Key_Down: return Key::Down;
        case Qt::Key_Q: return Key::Q;
    }
    return std::nullopt;
}

QIcon velmo_icon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("velmo"));
    return icon.isNull() ? QIcon(QStringLiteral(":/velmo/velmo.png")) : icon;
}

ClientWidget::ClientWidget(QtServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    // Painting draws over what the last paint left, so Qt must not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, button_face());
    setPalette(palette);
}

// Qt also paints the client whenever a button on it repaints itself. The viewer's paint
// draws over what the last one left and updates the menu and buttons, so it runs only
// when the viewer asked for it or the framebuffer is new; any other paint shows the
// framebuffer as the last paint left it.
void ClientWidget::paintEvent(QPaintEvent*) {
    paint_if_requested();
    QPainter painter(this);
    // At an integer ratio the framebuffer's pixels are the screen's; at a fraction it is
    // one size larger and shrinks smoothly.
    if (scale_ != devicePixelRatioF()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width(), height()), framebuffer_);
}

void ClientWidget::paint_if_requested() {
    // A move to a screen of another pixel ratio is like a resize: a new, erased framebuffer.
    const int scale = scale_for_pixel_ratio(devicePixelRatioF());
    if (scale != scale_ || framebuffer_.size() != size() * scale) {
        scale_ = scale;
        framebuffer_ = blank_framebuffer(width(), height(), scale_);
        paint_requested_ = true;
    }
    WindowEvents* events = services_.events();
    if (events && paint_requested_) {
        paint_requested_ = false;
        FramebufferSurface surface(framebuffer_, glyphs_, scale_);
        events->on_paint(surface);
        ++paint_count_;
    }
}

// The first paint also loads the fonts and fills the glyph and style caches: done ahead,
// for the client's frame and the buttons and menu bar around it, the first show only puts
// the frame on the screen (or, where showing resizes the window, paints it again with warm
// caches).
void ClientWidget::paint_ahead() {
    // The hidden window's layout gives the client the size it will be shown at.
    QWidget* window = this->window();
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    // Rendering the hidden window paints the client's frame (paintEvent) and its children.
    QImage scratch(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&scratch);
}

void ClientWidget::request_paint() {
    paint_requested_ = true;
    update();
}

void ClientWidget::keyPressEvent(QKeyEvent* event) { handle_key(event); }

void ClientWidget::handle_key(QKeyEvent* event) {
    event->accept();
    const std::optional<Key> key = viewer_key(event->key());
    if (!key) return;
    // Auto-repeat arrives as further presses, each acting again.
    if (WindowEvents* events = services_.events())
        events->on_key(*key, {event->modifiers().testFlag(Qt::ControlModifier),
                              event->modifiers().testFlag(Qt::AltModifier)});
}

MainWindow::MainWindow(QtServices& services, QSize outer_size)
    : services_(services), client_(new ClientWidget(services, this)), outer_size_(outer_size) {
    setWindowIcon(velmo_icon());
    setCursor(Qt::ArrowCursor);
    paint_button_face(this);
    setCentralWidget(client_);
    resize(outer_size);
}

// The outer size includes the frame wherever the window manager reports one; it is
// known only once the window is shown.
void MainWindow::fit_outer_size() {
    if (frame_fitted_ || !isVisible()) return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() == 0 && frame.height() == 0) return;
    frame_fitted_ = true;
    resize(outer_size_ - frame);
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange: fit_outer_size(); break;
        default: break;
    }
    return handled;
}

// The title bar's close box destroys the window at once, with no confirmation.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    services_.window_destroyed();
}

void MainWindow::keyPressEvent(QKeyEvent* event) { client_->handle_key(event); }

QtServices::QtServices() {
    register_font_substitutions();
    install_japanese_translations();
    // The program ends when its window is destroyed, through end_message_loop only.
    QApplication::setQuitOnLastWindowClosed(false);
    wait_box_end_.setSingleShot(true);
    wait_box_end_.setInterval(0);
    QObject::connect(&wait_box_end_, &QTimer::timeout, [this] { end_wait_box(); });
}

QtServices::~QtServices() {
    end_wait_box();
    while (busy_depth_ > 0) set_busy(false);
    for (const QPointer<MainWindow>& window : retired_) delete window.data();
    delete window_.data();
}

int QtServices::screen_width() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int QtServices::screen_height() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

bool QtServices::create_main_window(const WindowPlacement& window, WindowEvents& events) {
    if (window_) return false;
    quit_code_.reset();
    window_ = new MainWindow(*this, QSize(window.width, window.height));
    window_->setWindowTitle(qt_text(window.caption));
    window_->move(window.x, window.y);
    events_ = &events;
    return true;
}

void QtServices::show_main_window() {
    if (!window_) return;
    window_->show();
    window_->activateWindow();
    window_->client()->setFocus(Qt::ActiveWindowFocusReason);
    // A frame painted ahead (and not asked again since) is shown as it is.
    if (window_->client()->painted()) window_->client()->update();
    else window_->client()->request_paint();
}

int QtServices::run_message_loop() {
    if (quit_code_) return *std::exchange(quit_code_, std::nullopt);
    loop_running_ = true;
    const int exit_code = QApplication::exec();
    loop_running_ = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exit_code;
}

// An end asked for before the loop runs (the open sequence may close the window) is kept,
// and the next loop returns its exit code at once. Qt's exit() outside exec() would
// instead make every later modal dialog return at once.
void QtServices::end_message_loop(int exit_code) {
    if (loop_running_) QCoreApplication::exit(exit_code);
    else quit_code_ = exit_code;
}

void QtServices::close_main_window() { window_destroyed(); }

void QtServices::set_window_title(std::string_view caption) {
    if (window_) window_->setWindowTitle(qt_text(caption));
}

// The window may be closed from inside one of its own buttons or menu items, so it is
// hidden now and deleted once control is back in the event loop.
void QtServices::window_destroyed() {
    MainWindow* window = window_;
    if (!window) return;
    window_ = nullptr;
    WindowEvents* events = events_;
    events_ = nullptr;
    buttons_.clear();
    actions_.clear();
    menu_states_.clear();
    window->hide();
    retired_.push_back(window);
    window->deleteLater();
    if (events) events->on_destroy();
}

WaitOutcome QtServices::wait_for_reader(const int* fds, int count, int64_t started_ms,
                                        int64_t deadline_ms) {
    // A wait right after another (the next report of a reader, or a reader sending its
    // report in pieces) keeps the box that shows.
    wait_box_end_.stop();
    QEventLoop loop;
    std::optional<WaitOutcome> outcome;
    auto end = [&](WaitOutcome o) {
        if (!outcome) outcome = o;
        loop.quit();
    };
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (int i = 0; i < count; ++i) {
        notifiers.push_back(std::make_unique<QSocketNotifier>(fds[i], QSocketNotifier::Read));
        QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, &loop,
                         [&] { end(WaitOutcome::Ready); });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { end(WaitOutcome::TimedOut); });
    deadline.start(static_cast<int>(std::max<int64_t>(0, deadline_ms - monotonic_ms())));

    // Until the box shows, the user's clicks and keys wait in the queue, so that no
    // command runs inside another.
    const int64_t box_at = started_ms + 500;
    if (!wait_box() && monotonic_ms() < box_at) {
        QTimer box_time;
        box_time.setSingleShot(true);
        QObject::connect(&box_time, &QTimer::timeout, &loop, [&] { loop.quit(); });
        box_time.start(static_cast<int>(box_at - monotonic_ms()));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (outcome) return *outcome;
    }
    show_wait_box();
    // Connected for this wait only: they end with its loop.
    QObject::connect(wait_box_.data(), &QMessageBox::buttonClicked, &loop, [&] { end(WaitOutcome::Cancelled); });
    QObject::connect(wait_box_.data(), &QDialog::rejected, &loop, [&] { end(WaitOutcome::Cancelled); });
    loop.exec();
    wait_box_end_.start();
    // A loop ended by the application's exit has no outcome: the read is given up.
    return outcome.value_or(WaitOutcome::Cancelled);
}

void QtServices::show_wait_box() {
    if (wait_box()) return;
    end_wait_box();
    // Modal: while it shows, the main window takes no input.
    wait_box_ = new QMessageBox(QMessageBox::NoIcon, qt_text(WAIT_BOX_CAPTION), qt_text(WAIT_BOX_TEXT),
                                QMessageBox::NoButton, window_ && window_->isVisible() ? window_.data() : nullptr);
    QPushButton* cancel = wait_box_->addButton(qt_text(CANCEL_BUTTON_CAPTION), QMessageBox::RejectRole);
    wait_box_->setEscapeButton(cancel);
    wait_box_->setWindowModality(Qt::ApplicationModal);
    wait_box_->show();
}

void QtServices::end_wait_box() {
    wait_box_end_.stop();
    if (!wait_box_) return;
    QMessageBox* box = wait_box_.data();
    wait_box_ = nullptr;
    box->hide();
    box->deleteLater();
}

int QtServices::message_box(bool owned, std::string_view text, std::string_view caption,
                            BoxIcon icon, BoxButtons buttons, std::string_view detail) {
    end_wait_box();
    QMessageBox box(qt_icon(icon), qt_text(caption), qt_text(text), QMessageBox::NoButton,
                    owned ? window_.data() : nullptr);
    box.setTextFormat(Qt::PlainText);
    // Behind Qt's own "詳細を表示..." button; an empty text adds no button.
    if (!detail.empty())
        box.setDetailedText(QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size())));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = buttons == BoxButtons::OkCancel ? box.addButton(QMessageBox::Cancel) : ok;
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    const ArrowWhileModal arrow(busy());
    // Once the box is on the screen, the hidden window paints behind it.
    AfterFirstPaint prepare(&box, [window = window_, prepare = std::exchange(prepare_behind_box_, false)] {
        if (prepare && window && !window->isVisible()) window->client()->paint_ahead();
    });
    box.exec();
    return box.clickedButton() == ok ? ANSWER_OK : ANSWER_CANCEL;
}

std::optional<std::string> QtServices::file_dialog(const FileDialogSettings& settings, bool save) {
    // Qt's own widget dialog, the same on every desktop, so the tests can drive it.
    QFileDialog dialog(window_.data(), qt_text(settings.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    show_japanese_file_details(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.confirm_overwrite);
    QStringList filters;
    for (const FileFilter& filter : settings.filters) filters << qt_name_filter(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    dialog.setDefaultSuffix(qt_text(settings.default_suffix));
    if (!settings.initial_path.empty()) {
        const QFileInfo initial(QFile::decodeName(settings.initial_path.c_str()));
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    const ArrowWhileModal arrow(busy());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QFile::encodeName(files.first()).toStdString();
}

std::optional<std::string> QtServices::open_file_dialog(const FileDialogSettings& settings) {
    return file_dialog(settings, false);
}

std::optional<std::string> QtServices::save_file_dialog(const FileDialogSettings& settings) {
    return file_dialog(settings, true);
}

void QtServices::attach_menu(const std::vector<MenuDropDown>& menu) {
    if (!window_) return;
    QMenuBar* bar = window_->menuBar();
    for (const MenuDropDown& drop_down : menu) {
        QMenu* qt_menu = bar->addMenu(qt_text(drop_down.text));
        for (const MenuItem& item : drop_down.items) {
            if (item.id == MENU_SEPARATOR) {
                qt_menu->addSeparator();
                continue;
            }
            QAction* action = qt_menu->addAction(qt_text(item.text));
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, action, [this, id] {
                if (events_) events_->on_command(id);
            });
            actions_[id] = action;
            menu_states_[id] = MenuState::Enabled;
        }
    }
}

void QtServices::destroy_menu() {
    actions_.clear();
    menu_states_.clear();
    if (!window_) return;
    QMenuBar* bar = window_->menuBar();
    bar->clear();
    // Later: the command that destroys the menu may have come from one of its items.
    for (QMenu* menu : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) menu->deleteLater();
}

std::optional<MenuState> QtServices::menu_item_state(int id) {
    const auto found = menu_states_.find(id);
    if (found == menu_states_.end()) return std::nullopt;
    return found->second;
}

void QtServices::set_menu_item_state(int id, MenuState state) {
    const auto found = menu_states_.find(id);
    if (found == menu_states_.end()) return;
    found->second = state;
    if (QAction* action = actions_[id]) action->setEnabled(state == MenuState::Enabled);
}

void QtServices::redraw_menu_bar() {
    if (window_) window_->menuBar()->update();
}

bool QtServices::create_button(const ButtonLayout& wanted) {
    if (!window_) return false;
    auto* button = new QPushButton(qt_text(wanted.caption), window_->client());
    button->setGeometry(wanted.x, wanted.y, wanted.width, wanted.height);
    button->setFocusPolicy(Qt::NoFocus);  // no tab stop; keys stay with the window
    button->setAutoDefault(false);
    const int id = wanted.id;
    QObject::connect(button, &QPushButton::clicked, button, [this, id] {
        if (events_) events_->on_command(id);
    });
    button->show();
    buttons_[id] = button;
    return true;
}

void QtServices::enable_button(int id, bool enabled) {
    const auto found = buttons_.find(id);
    if (found != buttons_.end() && found->second) found->second->setEnabled(enabled);
}

void QtServices::focus_main_window() {
    if (window_) window_->client()->setFocus(Qt::OtherFocusReason);
}

void QtServices::request_repaint() {
    if (window_) window_->client()->request_paint();
}

// The override cursor reaches the window system at once, before the read that follows
// blocks the event loop.
void QtServices::set_busy(bool busy) {
    if (busy) {
        if (busy_depth_++ == 0) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_depth_ > 0 && --busy_depth_ == 0) {
        end_wait_box();
        QGuiApplication::restoreOverrideCursor();
    }
}

QPushButton* QtServices::button(int id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second.data();
}

QAction* QtServices::menu_action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second.data();
}

void QtServices::open_figure_window(std::string_view caption, int width, int height, FigureWindowEvents& events) {
    if (!window_) return;
    if (figure_ && figure_->isVisible()) {
        figure_->setWindowTitle(qt_text(caption));
        return;
    }
    figure_ = new FigureWidget(window_.data(), events);
    figure_->setWindowTitle(qt_text(caption));
    figure_->resize(width, height);
    figure_->show();
}

void QtServices::set_figure_caption(std::string_view caption) {
    if (figure_) figure_->setWindowTitle(qt_text(caption));
}

void QtServices::show_figure(const Figure&, FigurePixels pixels) {
    if (figure_) figure_->show_pixels(std::move(pixels));
}

// Later, as the main window: the command that closes it may have come from its keys.
void QtServices::close_figure_window() {
    FigureWidget* figure = figure_;
    if (!figure) return;
    figure_ = nullptr;
    figure->forget_events();
    figure->hide();
    figure->deleteLater();
}
