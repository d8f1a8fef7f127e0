// The wait for the reader process in the real window: damaged netCDF-4 files end with
// the usual box, and the wait box's キャンセル ends a hanging read.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/nc_fixture.h"
#include "tests/qt/qt_driver.h"
#include "ui/app.h"

namespace {

const std::string LIBRARY_CRASH =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "library_crashes" /
     "hdf5-1.10.8-wild-free.nc").string();

void expect_box(ViewerRun& viewer, const QString& text) {
    viewer.modals.expect(QStringLiteral("error box"), [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral(u"Velmo: エラー"));
        EXPECT_EQ(box->text(), text);
        press_return_in_box(modal);
    });
}

TEST(ReaderWait, DamagedNetcdf4FilesEndTheOpenWithItsBox) {
    ensure_application();
    NcFixture f;
    std::ifstream in(LIBRARY_CRASH, std::ios::binary);
    const std::string crash(std::istreambuf_iterator<char>(in), {});
    const std::string prefixed =
        f.plain_file("prefixed.nc", std::string("CDF\0", 4) + std::string(508, '\0') + crash);
    for (const std::string& path : {LIBRARY_CRASH, prefixed}) {
        ViewerRun viewer;
        viewer.modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
            type_into_file_dialog(modal, QString::fromStdString(path));
        });
        expect_box(viewer, QStringLiteral(u"ファイルを開けませんでした"));
        EXPECT_EQ(viewer.run([] {}, 30000), 1) << path;
        EXPECT_FALSE(viewer.script_ran);
        EXPECT_TRUE(viewer.modals.all_answered()) << viewer.modals.pending().join(", ").toStdString();
        EXPECT_TRUE(viewer.modals.problems().isEmpty()) << viewer.modals.problems().join(", ").toStdString();
    }
}

TEST(ReaderWait, CancelInTheWaitBoxEndsAHangingRead) {
    ensure_application();
    NcFixture f;
    const QString path = QString::fromStdString(write_argo(f, "h.nc", {}, NcFormat::Netcdf4));
    ViewerRun viewer;
    viewer.modals.expect(QStringLiteral("open dialog"),
                         [&](QWidget* modal) { type_into_file_dialog(modal, path); });
    viewer.modals.expect(QStringLiteral("confirmation"), [](QWidget* modal) { press_return_in_box(modal); });
    viewer.modals.expect(QStringLiteral("wait box"), [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral(u"読み込んでいます…"));
        EXPECT_TRUE(box->windowTitle().startsWith(QStringLiteral("Velmo: ")));
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral(u"キャンセル"));
        QTest::mouseClick(buttons[0], Qt::LeftButton);
    });
    expect_box(viewer, QStringLiteral(u"データの読み出しに失敗しました"));
    QtServices& services = viewer.services;
    const int exit_code = viewer.run([&] {
        viewer.app.viewer.dataset.reader.test_fault = ReaderTestFault::Stall;
        QTest::mouseClick(services.button(1), Qt::LeftButton);
        EXPECT_EQ(viewer.app.viewer.state.selected, 0);
        // Once more without the hang: the read succeeds.
        viewer.app.viewer.dataset.reader.test_fault = ReaderTestFault::None;
        QTest::mouseClick(services.button(1), Qt::LeftButton);
        EXPECT_EQ(viewer.app.viewer.state.selected, 1);
        services.main_window()->close();
    }, 60000);
    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

}  // namespace
