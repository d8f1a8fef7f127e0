// Preloaded into a Qt program (LD_PRELOAD) to time its start: the first message box's
// first paint and, with VELMO_PROBE_ACCEPT=1, the main window's first paint after the
// box's OK is clicked, 0.3 s after the box showed, and the main window's paint alone (the
// paint event of a later full repaint). Appends "box T", "accept T", "paint T" and
// "paint_alone S" lines (CLOCK_REALTIME seconds; the paint event's own seconds) to
// $VELMO_PROBE_OUT, then ends the program.
//
// It takes hold through QMessageBox's constructor, which the programs call directly.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void note(const char* what, double value) {
    const char* path = std::getenv("VELMO_PROBE_OUT");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "a")) {
        std::fprintf(out, "%s %.6f\n", what, value);
        std::fclose(out);
    }
}

class Probe : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!box_seen_) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr) return false;
            box_seen_ = true;
            // Once this paint is done and on screen.
            QTimer::singleShot(0, box, [this, box] {
                note("box", now());
                if (std::getenv("VELMO_PROBE_ACCEPT") == nullptr) ::_exit(0);
                // A user reads the box before clicking: whatever the program does
                // meanwhile is done by then.
                QTimer::singleShot(300, box, [this, box] {
                    accepted_ = true;
                    note("accept", now());
                    box->button(QMessageBox::Ok)->click();
                });
            });
            return false;
        }
        auto* window = qobject_cast<QMainWindow*>(widget->window());
        // Paints of the window before the click (one painted ahead, hidden) are not its first.
        if (!accepted_ || window == nullptr || window->centralWidget() != widget || paint_started_ > 0)
            return false;
        paint_started_ = now();
        QTimer::singleShot(0, [this, window] {
            const double end = now();
            if (!first_paint_done_) {
                first_paint_done_ = true;
                note("paint", end);
                // A new size makes the viewer paint its frame anew, on warm caches: that
                // paint's event, start to end, is the paint alone.
                paint_started_ = 0;
                window->resize(window->width(), window->height() + 1);
                return;
            }
            note("paint_alone", end - paint_started_);
            ::_exit(0);
        });
        return false;
    }

private:
    bool box_seen_ = false;
    bool accepted_ = false;
    bool first_paint_done_ = false;
    double paint_started_ = 0;
};

#define MESSAGE_BOX_CONSTRUCTOR \
    "_ZN11QMessageBoxC1ENS_4IconERK7QStringS3_6QFlagsINS_14StandardButtonEEP7QWidgetS4_IN2Qt10WindowTypeEE"
using Constructor = void (*)(QMessageBox*, QMessageBox::Icon, const QString&, const QString&,
                             QMessageBox::StandardButtons, QWidget*, Qt::WindowFlags);

}  // namespace

// QMessageBox(Icon, title, text, buttons, parent, flags) itself, by its linker name: the
// real one runs, then the probe watches the program's events.
extern "C" void probed_message_box(QMessageBox* self, QMessageBox::Icon icon, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent,
                                   Qt::WindowFlags flags) __asm__(MESSAGE_BOX_CONSTRUCTOR);
extern "C" void probed_message_box(QMessageBox* self, QMessageBox::Icon icon, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent,
                                   Qt::WindowFlags flags) {
    static const auto real = reinterpret_cast<Constructor>(dlsym(RTLD_NEXT, MESSAGE_BOX_CONSTRUCTOR));
    static Probe* probe = [] {
        auto* p = new Probe;
        qApp->installEventFilter(p);
        return p;
    }();
    (void)probe;
    real(self, icon, title, text, buttons, parent, flags);
}
