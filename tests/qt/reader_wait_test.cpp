// The wait for the reader process in the real window: damaged netCDF-4 files end with
// the usual box, and the wait box's キャンセル ends a hanging read.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/nc_fixture.h"
#include "tests/qt/qt_driver.h"
#include "tests/reader_stand_ins.h"
#include "tests/stand_in/lying_reader.h"
#include "ui/app.h"

namespace {

const std::string LIBRARY_CRASH =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "library_crashes" /
     "hdf5-1.10.8-wild-free.nc").string();

void expect_box(ViewerRun& viewer, const QString& text) {
    // `text` is captured by value because the handler runs later from the event loop, when
    // expect_box has long returned.
    viewer.modals.expect(QStringLiteral("error box"), [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT leaves only this handler, so the box then stays open until the run's
        // deadline cancels it.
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
    // The explicit length keeps the zero byte after "CDF". 4 + 508 = 512 bytes go in front, so the
    // damaged content starts at 512, one of the offsets where HDF5 looks for its signature, while
    // the file begins like a classic one.
    const std::string prefixed =
        f.plain_file("prefixed.nc", std::string("CDF\0", 4) + std::string(508, '\0') + crash);
    for (const std::string& path : {LIBRARY_CRASH, prefixed}) {
        // A new run for each path, as the flags, problems and queued modals of a ViewerRun are not
        // reset.
        ViewerRun viewer;
        viewer.modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
            type_into_file_dialog(modal, QString::fromStdString(path));
        });
        expect_box(viewer, QStringLiteral(u"ファイルを開けませんでした"));
        EXPECT_EQ(viewer.run([] {}, 30000), 1) << path;
        // The open fails before a main window is shown, so the script must not run. That rules out
        // expect_run_went_as_scripted, which wants it to have run.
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
    // A cancelled read ends in the same box as a failed one, queued last because it follows the
    // wait box.
    expect_box(viewer, QStringLiteral(u"データの読み出しに失敗しました"));
    QtServices& services = viewer.services;
    const int exit_code = viewer.run([&] {
        ReaderSettings& reader = viewer.app.viewer.dataset.reader;
        {
            const ScopedEnv stall(lying_reader(reader, "stall"));
            QTest::mouseClick(services.button(1), Qt::LeftButton);
        }
        EXPECT_EQ(viewer.app.viewer.state.selected, 0);
        // Once more with the real reader: the read succeeds.
        reader.program.clear();
        // No modal is left in the queue, so a wait box or an error box during this read would
        // count as a problem.
        QTest::mouseClick(services.button(1), Qt::LeftButton);
        EXPECT_EQ(viewer.app.viewer.state.selected, 1);
        services.main_window()->close();
    }, 60000);
    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

// A repaint during a read, here after a resize while the wait box shows, draws the window
// as before the click, though the readers have written part of the level arrays; so does
// a paint after キャンセル.
TEST(ReaderWait, ARepaintDuringAReadShowsTheWindowAsBeforeTheClick) {
    ensure_application();
    NcFixture f;
    const QString path =
        QString::fromStdString(write_argo(f, "r.nc", ocean_profiles(), NcFormat::Netcdf4));
    ViewerRun viewer;
    QtServices& services = viewer.services;
    // Filled at different times: `before` by the script, `during` by the wait box handler, which
    // runs inside the script's click.
    QImage before, during;
    viewer.modals.expect(QStringLiteral("open dialog"),
                         [&](QWidget* modal) { type_into_file_dialog(modal, path); });
    viewer.modals.expect(QStringLiteral("confirmation"), [](QWidget* modal) { press_return_in_box(modal); });
    viewer.modals.expect(QStringLiteral("wait box"), [&](QWidget* modal) {
        // The stalled reader writes nothing; these stand for the pages a reader has written.
        ProfileDataset& d = viewer.app.viewer.dataset;
        // With 40 profiles of 50 levels this fills 40 * 50 / 2 = 1000 values. The pressure starts
        // again every 50 values: i = 51 gives level 1 and 20.0.
        for (size_t i = 0; i < static_cast<size_t>(d.n_prof) * d.n_levels / 2; ++i) {
            d.levels[PRES][i] = 20.0f * static_cast<float>(i % d.n_levels);
            d.levels[TEMP][i] = 10.0f;
            d.levels[PSAL][i] = 33.0f;
        }
        ClientWidget* client = services.client();
        // Read before the resize, so that the paint it causes is counted as new.
        const int paints = client->paint_count();
        services.main_window()->resize(services.main_window()->size() + QSize(40, 40));
        // The window has grown by 40 pixels each way, so the picture is cut back to the old size
        // for comparison. Without a paint in time `during` stays null, which the script reports.
        if (wait_for_paint(client, paints)) during = client->framebuffer().copy(before.rect());
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box != nullptr && !box->buttons().isEmpty());
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    expect_box(viewer, QStringLiteral(u"データの読み出しに失敗しました"));
    const int exit_code = viewer.run([&] {
        ClientWidget* client = services.client();
        // The first paint has to be over, or `before` would not hold the drawn window.
        ASSERT_TRUE(wait_for_paint(client, 0));
        before = client->framebuffer();
        {
            const ScopedEnv stall(lying_reader(viewer.app.viewer.dataset.reader, "stall"));
            QTest::mouseClick(services.button(1), Qt::LeftButton);
        }
        EXPECT_EQ(viewer.app.viewer.state.selected, 0);
        EXPECT_FALSE(during.isNull()) << "no repaint during the read";
        EXPECT_TRUE(during == before) << "the repaint during the read";
        const int paints = client->paint_count();
        client->request_paint();
        ASSERT_TRUE(wait_for_paint(client, paints));
        EXPECT_TRUE(client->framebuffer().copy(before.rect()) == before) << "after キャンセル";
        services.main_window()->close();
    }, 60000);
    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

// Counts the wait boxes shown: each Show of a message box with the wait box's text.
class WaitBoxShows : public QObject {
public:
    // A filter on the application object sees the events of the widgets before they do, so boxes
    // created later are counted too. It needs the QApplication to exist already.
    WaitBoxShows() { QApplication::instance()->installEventFilter(this); }
    ~WaitBoxShows() override { QApplication::instance()->removeEventFilter(this); }
    int shows = 0;
    // The pointers serve only as identities and are not followed, since a box may be gone by the
    // time they are counted. One box shown twice gives two shows and one entry.
    QSet<QObject*> boxes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && box != nullptr && box->text() == QStringLiteral(u"読み込んでいます…")) {
            ++shows;
            boxes.insert(box);
        }
        // False passes the event on, so counting does not change what the box does.
        return false;
    }
};

// A reader that sends its report in pieces wakes the wait at each piece; the box comes
// once, stays one window until the read is done, and is gone after it.
TEST(ReaderWait, ADrippingReaderKeepsOneWaitBox) {
    ensure_application();
    // The integer division drops a last partial piece, so the estimate errs on the short side: 100
    // bytes in pieces of 30 count as 3 pauses.
    static_assert(sizeof(ReaderReport) / LIAR_DRIP_BYTES * LIAR_DRIP_MS > 700, "the drip outlasts the box's delay");
    NcFixture f;
    const QString path =
        QString::fromStdString(write_argo(f, "d.nc", ocean_profiles(), NcFormat::Netcdf4));
    ViewerRun viewer;
    QtServices& services = viewer.services;
    viewer.modals.expect(QStringLiteral("open dialog"),
                         [&](QWidget* modal) { type_into_file_dialog(modal, path); });
    viewer.modals.expect(QStringLiteral("confirmation"), [](QWidget* modal) { press_return_in_box(modal); });
    // Left to show: the read ends it.
    viewer.modals.expect(QStringLiteral("wait box"), [&](QWidget* modal) {
        // The handler leaves the box open. ModalDriver has marked this box as seen and will not
        // report it again, but a second box object would be an unexpected modal.
        EXPECT_EQ(modal, services.wait_box());
    });
    WaitBoxShows counted;
    const int exit_code = viewer.run([&] {
        {
            const ScopedEnv drip(lying_reader(viewer.app.viewer.dataset.reader, "drip"));
            QTest::mouseClick(services.button(1), Qt::LeftButton);
        }
        // Unlike the stalled read, the slow one completes, so the click takes effect.
        EXPECT_EQ(viewer.app.viewer.state.selected, 1);
        EXPECT_EQ(services.wait_box(), nullptr);
        services.main_window()->close();
    }, 60000);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(counted.shows, 1);
    EXPECT_EQ(counted.boxes.size(), 1);
    expect_run_went_as_scripted(viewer);
}

}  // namespace
