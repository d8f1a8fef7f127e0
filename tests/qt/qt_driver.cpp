#include "tests/qt/qt_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "ui/main_window.h"
#include "render/raster.h"

void ensure_application() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velmo_qt_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the test program ends
}

ModalDriver::ModalDriver() {
    timer_.setInterval(25);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

void ModalDriver::expect(const QString& what, Handler handler) {
    expected_.emplace_back(what, std::move(handler));
}

QStringList ModalDriver::pending() const {
    QStringList names;
    for (const auto& entry : expected_) names << entry.first;
    return names;
}

void ModalDriver::give_up() {
    giving_up_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->isModal()) continue;
        problems_ << QStringLiteral("cancelled at the deadline: %1 \"%2\"%3")
                         .arg(QString::fromLatin1(widget->metaObject()->className()),
                              widget->windowTitle(),
                              widget->property("velmo_seen").toBool() ? QStringLiteral(" (answered before)") : QString());
        cancel_modal(widget);
    }
}

// The handler runs from a timer of its own, so a modal it opens in turn (an overwrite
// question, say) is still seen by this poll.
namespace {

bool unseen_modal(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isModal() &&
           !widget->property("velmo_seen").toBool();
}

// Under X11 a dialog just closed can stay at the head of the modal list for a while, so
// the other windows are looked at too.
QWidget* next_unseen_modal() {
    if (QWidget* active = QApplication::activeModalWidget(); unseen_modal(active)) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (unseen_modal(widget)) return widget;
    return nullptr;
}

}  // namespace

void ModalDriver::poll() {
    QWidget* modal = next_unseen_modal();
    if (!modal) return;
    modal->setProperty("velmo_seen", true);
    if (giving_up_ || expected_.empty()) {
        problems_ << QStringLiteral("unexpected modal \"%1\"").arg(modal->windowTitle());
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [target] {
            if (target) cancel_modal(target);
        });
        return;
    }
    Handler handler = std::move(expected_.front().second);
    expected_.pop_front();
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, modal, [target, handler] {
        if (target) handler(target);
    });
}

void cancel_modal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
}

namespace {

bool other_modal_open(const QWidget* dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != dialog && widget->isVisible() && widget->isModal()) return true;
    return false;
}

// A dialog just shown may still fill its name field from its own queued start-up and so
// replace what was typed, or a loaded machine may lose the Return to the dialog's own
// start-up; a user who sees the dialog still open types the name again and presses
// Return. Not while the dialog's own question (a missing file, an overwrite) is open.
void type_and_accept(QFileDialog* dialog, QLineEdit* edit, const QString& typed, int tries) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);  // replace what is proposed
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    if (tries <= 1) return;
    QPointer<QFileDialog> open_dialog(dialog);
    QPointer<QLineEdit> open_edit(edit);
    QTimer::singleShot(500, [open_dialog, open_edit, typed, tries] {
        if (open_dialog && open_edit && open_dialog->isVisible() && !other_modal_open(open_dialog))
            type_and_accept(open_dialog, open_edit, typed, tries - 1);
    });
}

}  // namespace

void type_into_file_dialog(QWidget* modal, const QString& typed) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
        ADD_FAILURE() << "not a file dialog with a file name field: "
                      << modal->windowTitle().toStdString();
        cancel_modal(modal);
        return;
    }
    // The completion list opens when the file system answers, and if that is just as
    // Return is pressed it takes the key; the test types whole paths and needs no list.
    edit->setCompleter(nullptr);
    type_and_accept(dialog, edit, typed, 5);
}

void press_return_in_box(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        ADD_FAILURE() << "not a message box: " << modal->windowTitle().toStdString();
        cancel_modal(modal);
        return;
    }
    QTest::keyClick(box, Qt::Key_Return);
}

QStringList file_type_texts(QWidget* file_dialog) {
    QStringList texts;
    if (auto* combo = file_dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

int ViewerRun::run(const std::function<void()>& script, int timeout_ms,
                   const std::optional<std::string>& given_path) {
    QTimer start;
    start.setInterval(20);
    QObject::connect(&start, &QTimer::timeout, [&] {
        MainWindow* window = services.main_window();
        if (!window || !window->isVisible() || QApplication::activeModalWidget()) return;
        start.stop();
        script_ran = true;
        script();
        if (MainWindow* still_open = services.main_window()) still_open->close();
    });
    start.start();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timed_out = true;
        modals.give_up();
        if (MainWindow* window = services.main_window()) window->close();
    });
    watchdog.start(timeout_ms);

    const int exit_code = run_main_window(app, given_path);
    watchdog.stop();
    start.stop();
    return exit_code;
}

void expect_run_went_as_scripted(const ViewerRun& viewer) {
    EXPECT_FALSE(viewer.timed_out);
    EXPECT_TRUE(viewer.script_ran);
    EXPECT_TRUE(viewer.modals.all_answered()) << viewer.modals.pending().join(", ").toStdString();
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms) {
    return QTest::qWaitFor(condition, timeout_ms);
}

bool wait_for_paint(ClientWidget* client, int previous, int timeout_ms) {
    QPointer<ClientWidget> watched(client);
    return wait_for([&] { return !watched || watched->paint_count() > previous; }, timeout_ms) &&
           watched;
}

Colour colour_at(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFF;
    return colour_of(image.pixel(x, y));
}

int count_colour(const QImage& image, int left, int top, int right, int bottom, Colour colour) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (colour_at(image, x, y) == colour) ++count;
    return count;
}

ArgoContents ocean_profiles() {
    ArgoContents contents;
    contents.n_prof = 40;
    contents.n_levels = 50;
    for (size_t p = 0; p < contents.n_prof; ++p)
        for (size_t l = 0; l < contents.n_levels; ++l) {
            const float depth = 20.0f * static_cast<float>(l);
            contents.pres.push_back(depth);
            contents.temp.push_back(24.0f * std::exp(-depth / 250.0f) + 2.0f + 0.05f * p);
            contents.psal.push_back(34.0f + 1.5f * (1.0f - std::exp(-depth / 300.0f)));
        }
    return contents;
}

QString shared_data_file(const char* name) {
    return QDir::cleanPath(QDir(QStringLiteral(VELMO_SHARED_DATA)).filePath(QString::fromUtf8(name)));
}

QString test_output_path(const QString& name) {
    return QDir(QStringLiteral(VELMO_TEST_OUTPUT_DIR)).filePath(name);
}
