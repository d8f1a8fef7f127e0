// The viewer: one window on one Argo profile file.
#include <QApplication>

#include "ui/main_window.h"
#include "ui/qt/qt_services.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QtServices services;
    return run_main_window(services);
}
