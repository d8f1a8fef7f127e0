// The viewer: one window on one Argo profile file.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "ui/main_window.h"
#include "ui/qt/qt_services.h"

namespace {

// Qt aborts inside its platform plugin when there is no display; say it plainly instead.
bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!display_available()) {
        std::fputs("velmo: no display is available (DISPLAY is not set); the viewer needs a desktop.\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QtServices services;
    return run_main_window(services);
}
