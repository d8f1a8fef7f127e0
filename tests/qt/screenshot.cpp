// Makes the README's picture: the viewer on FILE, profile ROW of the first page selected
// and plotted, the whole window saved as OUT.png.   velmo_screenshot FILE ROW OUT.png
// Run under QT_QPA_PLATFORM=offscreen by scripts/screenshot.sh.
#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "tests/qt/qt_driver.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: velmo_screenshot FILE ROW OUT.png\n", stderr);
        return 64;
    }
    ensure_application();
    const int row = std::atoi(argv[2]);
    bool saved = false;
    ViewerRun viewer;
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);
    viewer.run([&] {
        QtServices& services = viewer.services;
        if (!wait_for_paint(services.client(), 0) || !services.button(row)) return;
        const int paints = services.client()->paint_count();
        QTest::mouseClick(services.button(row), Qt::LeftButton);
        if (!wait_for_paint(services.client(), paints)) return;
        saved = services.main_window()->grab().save(QString::fromLocal8Bit(argv[3]), "PNG");
    }, 60000, std::string(argv[1]));
    if (!saved) std::fprintf(stderr, "velmo_screenshot: no picture of %s\n", argv[1]);
    return saved ? 0 : 1;
}
