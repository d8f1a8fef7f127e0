#pragma once
// Drives the real viewer in-process as a user would: modal dialogs are answered through
// their widgets when they become the active modal widget, and every wait has a deadline.

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "tests/nc_fixture.h"
#include "ui/app.h"
#include "ui/qt/qt_services.h"

// The one QApplication of a test program; QT_QPA_PLATFORM comes from the test's environment.
void ensure_application();

// Answers the expected modals in order. A modal nobody expects is cancelled and noted, so
// a test never waits on a box it did not foresee.
class ModalDriver {
public:
    using Handler = std::function<void(QWidget*)>;
    ModalDriver();
    void expect(const QString& what, Handler handler);
    bool all_answered() const { return expected_.empty(); }
    QStringList pending() const;
    const QStringList& problems() const { return problems_; }
    void give_up();  // cancel every modal from now on, the expected ones too

private:
    void poll();
    QTimer timer_;
    std::deque<std::pair<QString, Handler>> expected_;
    QStringList problems_;
    bool giving_up_ = false;
};

// Closes a modal as Escape or the close box would.
void cancel_modal(QWidget* modal);

// Types `typed` into the file name field of a file dialog and presses Enter.
void type_into_file_dialog(QWidget* modal, const QString& typed);

// Presses Return in a message box, which answers with its default button.
void press_return_in_box(QWidget* modal);

// The visible texts of the dialog's file type list.
QStringList file_type_texts(QWidget* file_dialog);

// Runs run_main_window on real Qt services. `script` runs once the main window is shown
// and the message loop runs; afterwards the window is closed if it still lives. After
// `timeout_ms` everything is cancelled and the window closed, and the run counts as failed.
struct ViewerRun {
    QtServices services;
    App app{services};
    ModalDriver modals;
    bool timed_out = false;
    bool script_ran = false;

    // A given path stands for a FILE on the command line: no open dialog.
    int run(const std::function<void()>& script, int timeout_ms,
            const std::optional<std::string>& given_path = std::nullopt);
};

// The script ran before the deadline, every expected modal was answered, no other came.
void expect_run_went_as_scripted(const ViewerRun& viewer);

// Waits, processing events, until `condition` holds; false when `timeout_ms` passed first.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 15000);

// Waits for the next paint of the client after `previous` paints.
bool wait_for_paint(ClientWidget* client, int previous, int timeout_ms = 15000);

// Pixels of the framebuffer in the 0x00BBGGRR colour word.
Colour colour_at(const QImage& image, int x, int y);
int count_colour(const QImage& image, int left, int top, int right, int bottom, Colour colour);

// 40 profiles of 50 levels: warm fresh water above, cold salty water below. Both panes
// get their paging buttons and every curve crosses the plot.
ArgoContents ocean_profiles();

// A file of the shared real Argo files; the tests use them as extra rows.
QString shared_data_file(const char* name);
QString test_output_path(const QString& name);
