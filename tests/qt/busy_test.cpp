// The busy cursor of the real services: the wait cursor while a read runs, the arrow over
// a box that asks something meanwhile, and nothing left behind afterwards.
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/nc_fixture.h"
#include "tests/qt/qt_driver.h"
#include "ui/app.h"

namespace {

Qt::CursorShape override_shape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BlankCursor;  // blank: no override at all
}

TEST(BusyCursor, WaitWhileBusyArrowOverABoxNothingAfterwards) {
    ensure_application();
    QtServices services;
    ModalDriver modals;
    EXPECT_EQ(override_shape(), Qt::BlankCursor);
    services.set_busy(true);
    services.set_busy(true);  // nested: the outer end restores
    EXPECT_EQ(override_shape(), Qt::WaitCursor);

    Qt::CursorShape over_box = Qt::BlankCursor;
    modals.expect(QStringLiteral("error box"), [&](QWidget* modal) {
        over_box = override_shape();
        press_return_in_box(modal);
    });
    services.message_box(false, "x", "Velmo: ", BoxIcon::Error, BoxButtons::Ok);
    EXPECT_EQ(over_box, Qt::ArrowCursor);
    EXPECT_EQ(override_shape(), Qt::WaitCursor);

    services.set_busy(false);
    EXPECT_EQ(override_shape(), Qt::WaitCursor);
    services.set_busy(false);
    EXPECT_EQ(override_shape(), Qt::BlankCursor);
    services.set_busy(false);  // an unmatched end changes nothing
    EXPECT_EQ(override_shape(), Qt::BlankCursor);
}

// The viewer's own reads: the load of a given file and the first selection.
TEST(BusyCursor, TheViewerShowsItDuringItsReadsOnly) {
    ensure_application();
    NcFixture files;
    const std::string path = write_argo(files, "busy.nc", {});
    ViewerRun viewer;
    Qt::CursorShape over_confirmation = Qt::BlankCursor;
    viewer.modals.expect(QStringLiteral("confirmation"), [&](QWidget* modal) {
        over_confirmation = override_shape();
        press_return_in_box(modal);
    });
    const int exit_code = viewer.run([&] {
        ClientWidget* client = viewer.services.client();
        ASSERT_TRUE(wait_for_paint(client, 0));
        EXPECT_EQ(override_shape(), Qt::BlankCursor);
        const int paints = client->paint_count();
        QTest::mouseClick(viewer.services.button(1), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));
        EXPECT_EQ(running_app()->viewer.state.selected, 1);
        EXPECT_EQ(override_shape(), Qt::BlankCursor);
    }, 60000, path);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(over_confirmation, Qt::BlankCursor) << "the load was over before the question";
    expect_run_went_as_scripted(viewer);
}

}  // namespace
