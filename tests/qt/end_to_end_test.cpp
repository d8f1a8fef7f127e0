// The viewer driven end to end as a user would: rows, keys, both saves through the real
// dialogs (compared with velmo-csv's files), and the quit confirmation.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/qt/qt_driver.h"
#include "ui/app.h"
#include "ui/qt/qt_text.h"

namespace {

// Gives the program's standard output, or nothing when it takes longer than 60 seconds or exits
// with a code other than 0. ADD_FAILURE records the failure but does not end the test, so callers
// must check for an empty result before they compare with it.
QByteArray run_velmo_csv(const QStringList& arguments) {
#ifdef VELMO_CSV_PROGRAM
    QProcess process;
    process.start(QStringLiteral(VELMO_CSV_PROGRAM), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "velmo-csv " << arguments.join(' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
#else
    (void)arguments;
    // The tests do not get here, as the fixture skips them in a build without the program.
    return {};
#endif
}

// A file that cannot be opened gives the same empty array as an empty file, so this can be polled
// before a save has created it.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "0004,6900388,2005/11/18,+61.252, -22.416" gives "004 6900388 05/11/18".
QString caption_line(const QByteArray& list_csv, int profile) {
    const QList<QByteArray> lines = list_csv.split('\n');
    if (profile < 1 || profile > lines.size()) return {};
    const QList<QByteArray> fields = lines[profile - 1].split(',');
    // The date must have its full 10 characters, because mid(2) below drops the century:
    // 2005/11/18 becomes 05/11/18. A line of another shape gives an empty caption, which the
    // caller's check of the length catches.
    if (fields.size() < 3 || fields[2].size() != 10) return {};
    // The number comes from the argument, not from the first CSV field, and keeps its last three
    // digits: 4 is written 004, and 1004 would be 004 too.
    return QStringLiteral("%1 %2 %3").arg(profile % 1000, 3, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(fields[1]), QString::fromLatin1(fields[2].mid(2)));
}

// The display row of a level is its CSV line with spaces for the commas.
QString level_row(const QByteArray& levels_csv, int level) {
    // Levels count from 1 like profiles. Trimming takes off a carriage return left by the split,
    // and also any padding at the ends, so the displayed row has to be trimmed before the two are
    // compared.
    const QList<QByteArray> lines = levels_csv.split('\n');
    if (level < 1 || level > lines.size()) return {};
    return QString::fromLatin1(lines[level - 1].trimmed()).replace(QLatin1Char(','), QLatin1Char(' '));
}

QStringList pane_lines(const std::string& cp932) { return qt_text(cp932).split(QLatin1Char('\n')); }

// Queues the checks and the answer for a box that has yet to open, so call it before the action
// that opens the box. The handler runs after this function has returned: it therefore copies the
// texts and keeps a pointer to the services, which must outlive it.
void expect_box(ViewerRun& viewer, const QString& what, QString caption, QMessageBox::Icon icon,
                QString text_start, bool ok_cancel) {
    QtServices* services = &viewer.services;
    viewer.modals.expect(what, [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT leaves this handler, not the test that queued it.
        ASSERT_NE(box, nullptr) << what.toStdString();
        EXPECT_EQ(box->parentWidget(), services->main_window()) << "owned by the main window";
        EXPECT_EQ(box->windowTitle(), caption);
        EXPECT_EQ(box->icon(), icon);
        EXPECT_TRUE(box->text().startsWith(text_start)) << box->text().toStdString();
        EXPECT_EQ(box->standardButtons(),
                  ok_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        press_return_in_box(modal);
    });
}

// Here proposed is the name the dialog should open with, and typed is what gets entered. The
// callers type names without a suffix and rely on the default suffix checked below to complete
// them.
void expect_save_dialog(ViewerRun& viewer, const QString& proposed, const QString& typed) {
    viewer.modals.expect(QStringLiteral("save dialog"), [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral(u"Velmo: 名前をつけて保存"));
        EXPECT_EQ(file_type_texts(dialog),
                  (QStringList{QStringLiteral("CSV (*.csv)"), QStringLiteral("All files (*.*)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("CSV (*.csv)"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("csv"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // When the dialog has no such child, the proposed name goes unchecked and the typing still
        // takes place.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            EXPECT_EQ(edit->text(), proposed) << "the save path proposed again";
        }
        type_into_file_dialog(modal, typed);
    });
}

// The key goes to the window rather than to a chosen widget, so Qt passes it to whatever has the
// focus. A button that kept the focus after a click would therefore show up in the tests.
void press_key(QtServices& services, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(services.main_window()->windowHandle(), key, modifiers);
}

// A held key: the window system sends further presses marked as repeats.
void press_repeated_key(QtServices& services, Qt::Key key) {
    // The last argument marks the press as a repeat, which QTest::keyClick has no parameter for.
    // sendEvent delivers it before returning, and no release follows.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(services.main_window()->windowHandle(), &press);
}

// Opens a drop-down of the menu bar by clicking it and then clicks one of its items.
void click_menu_item(QtServices& services, const QString& drop_down, const QString& item) {
    // Texts are compared whole, so callers must include the ampersand of the shortcut letter. A
    // failed ASSERT ends this helper alone; the caller carries on and fails at its own next check.
    QMenuBar* bar = services.main_window()->menuBar();
    QAction* menu_action = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == drop_down) menu_action = action;
    ASSERT_NE(menu_action, nullptr) << drop_down.toStdString();
    QMenu* menu = menu_action->menu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu_action).center());
    // The item is clicked by its place in the drop-down, so that has to be on the screen first.
    ASSERT_TRUE(wait_for([&] { return menu->isVisible(); })) << "the drop-down opens";
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == item) chosen = action;
    ASSERT_NE(chosen, nullptr) << item.toStdString();
    ASSERT_TRUE(chosen->isEnabled()) << item.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
}

class EndToEnd : public ::testing::Test {
protected:
    // A skip or a failed ASSERT in SetUp also keeps the test body from running, so the bodies can
    // count on the program being built and on the file being written.
    void SetUp() override {
#ifndef VELMO_CSV_PROGRAM
        GTEST_SKIP() << "velmo-csv is not built, so there is nothing to compare the files with";
#endif
        ensure_application();
        file = QString::fromStdString(write_argo(files, "ocean.nc", ocean_profiles()));
        ASSERT_FALSE(file.isEmpty());
    }
    NcFixture files;
    QString file;
};

// Takes the expected texts from the CSV program first, then holds both the viewer's pane and its
// saved files against them. The file needs at least four profiles, and the fourth needs enough
// levels to scroll down to its third.
void browse_save_and_quit(const QString& file) {
    const QByteArray list_csv = run_velmo_csv({QStringLiteral("list"), file});
    const QByteArray levels_csv = run_velmo_csv({QStringLiteral("levels"), file, QStringLiteral("4")});
    ASSERT_FALSE(list_csv.isEmpty());
    ASSERT_FALSE(levels_csv.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both names lack .csv, so that the saves have to add it.
    const QString profile_file = folder.filePath(QStringLiteral("profile4"));
    const QString list_file = folder.filePath(QStringLiteral("list"));

    ViewerRun viewer;
    QtServices& services = viewer.services;
    // The viewer asks for a file and then for a confirmation before the script gets its first
    // paint, so both answers are queued ahead of run, in that order.
    viewer.modals.expect(QStringLiteral("open dialog"),
                         [&](QWidget* modal) { type_into_file_dialog(modal, file); });
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);

    const int exit_code = viewer.run([&] {
        ClientWidget* client = services.client();
        ASSERT_TRUE(wait_for_paint(client, 0));
        const App* app = &viewer.app;

        // The count is taken before the click. Taken afterwards, it could already include the
        // paint that is waited for, and the wait would run out.
        int paints = client->paint_count();
        QTest::mouseClick(services.button(3), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));
        ASSERT_EQ(app->viewer.state.selected, 3);

        // The click left the keys with the window: Right selects the next profile at once.
        // Alt+Right before it is the window system's and selects nothing, and so do A and
        // Ctrl+A, keys the viewer does not act on.
        paints = client->paint_count();
        press_key(services, Qt::Key_Right, Qt::AltModifier);
        press_key(services, Qt::Key_A);
        press_key(services, Qt::Key_A, Qt::ControlModifier);
        press_key(services, Qt::Key_Right);
        ASSERT_TRUE(wait_for_paint(client, paints));
        // Of the four presses just the last may count: 3 becomes 4, while an Alt+Right that also
        // moved on would give 5.
        ASSERT_EQ(app->viewer.state.selected, 4);
        const QString caption = caption_line(list_csv, 4);
        // Parts of 3, 7 and 8 characters with two spaces between them make 20. An empty caption
        // from a malformed line stops the script here.
        ASSERT_EQ(caption.size(), 20) << caption.toStdString();
        // Padded to the widest caption, so that it covers a longer one.
        EXPECT_EQ(pane_lines(app->viewer.texts.level_text).value(0), caption.leftJustified(25));

        // Down, once pressed and once repeated while held: two levels further down.
        paints = client->paint_count();
        press_key(services, Qt::Key_Down);
        press_repeated_key(services, Qt::Key_Down);
        // The first level shown starts at 1, so two steps give 3. The state is waited for before
        // the paint, because a paint after the first press alone would already raise the count.
        ASSERT_TRUE(wait_for([&] { return app->viewer.state.level_first == 3; }));
        ASSERT_TRUE(wait_for_paint(client, paints));
        const QString row = level_row(levels_csv, 3);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(pane_lines(app->viewer.texts.level_text).value(2).trimmed(), row);

        expect_box(viewer, QStringLiteral("profile warning"),
                   QStringLiteral(u"Velmo: プロファイルの保存"), QMessageBox::Warning,
                   QStringLiteral(u"今表示しているプロファイルの水温・塩分データをファイルに保存します。\n\n"),
                   true);
        // Nothing has been saved yet in this run, so the dialog should open without a name.
        expect_save_dialog(viewer, QString(), profile_file);
        click_menu_item(services, QStringLiteral(u"ファイル(&F)"),
                        QStringLiteral(u"プロファイルを保存(&P)"));
        ASSERT_TRUE(wait_for([&] { return viewer.modals.all_answered(); }))
            << viewer.modals.pending().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(profile_file)) << "the default suffix was added";
        // The result of the wait is dropped on purpose: if the time runs out, the comparison below
        // fails and prints both contents.
        wait_for([&] { return file_bytes(profile_file + QStringLiteral(".csv")) == levels_csv; });
        EXPECT_EQ(file_bytes(profile_file + QStringLiteral(".csv")), levels_csv);

        expect_box(viewer, QStringLiteral("list warning"),
                   QStringLiteral(u"Velmo: プロファイル一覧の保存"), QMessageBox::Warning,
                   QStringLiteral(u"プロファイル一覧をファイルに保存します。\n\n"), true);
        // Both kinds of save share one remembered path, so the list dialog proposes the profile's
        // file, with the suffix that was added to it.
        expect_save_dialog(viewer, QStringLiteral("profile4.csv"), list_file);
        // This save starts from a button, where the one before went through the menu.
        QTest::mouseClick(services.button(1032), Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return viewer.modals.all_answered(); }))
            << viewer.modals.pending().join(", ").toStdString();
        wait_for([&] { return file_bytes(list_file + QStringLiteral(".csv")) == list_csv; });
        EXPECT_EQ(file_bytes(list_file + QStringLiteral(".csv")), list_csv);
        EXPECT_EQ(app->viewer.state.selected, 4) << "saving changes nothing shown";

        // Saving over an existing file asks first; Yes replaces it.
        {
            // The inner block closes the file, which writes out the text before the viewer looks
            // at it. As "old" differs from the list, the comparison further down can succeed only
            // if the file was really replaced.
            QFile spoiled(list_file + QStringLiteral(".csv"));
            ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
            spoiled.write("old");
        }
        expect_box(viewer, QStringLiteral("list warning"),
                   QStringLiteral(u"Velmo: プロファイル一覧の保存"), QMessageBox::Warning,
                   QStringLiteral(u"プロファイル一覧をファイルに保存します。\n\n"), true);
        expect_save_dialog(viewer, QStringLiteral("list.csv"), list_file);
        // Queued last because it comes last: the warning, the save dialog, and then this question
        // once the existing name has been entered.
        viewer.modals.expect(QStringLiteral("overwrite question"), [](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
            // Yes is clicked directly, so the outcome does not depend on which button is the
            // default.
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(services.button(1032), Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return viewer.modals.all_answered(); }))
            << viewer.modals.pending().join(", ").toStdString();
        wait_for([&] { return file_bytes(list_file + QStringLiteral(".csv")) == list_csv; });
        EXPECT_EQ(file_bytes(list_file + QStringLiteral(".csv")), list_csv);

        expect_box(viewer, QStringLiteral("quit confirmation"),
                   QStringLiteral(u"Velmo: アプリケーションの終了"), QMessageBox::Question,
                   QStringLiteral(u"本当にメインウィンドウを閉じてアプリケーションを終了しますか?\n"),
                   true);
        press_key(services, Qt::Key_Q, Qt::ControlModifier);
        // No wait is needed, as the key press returns after the box has been answered. From here
        // on there is no main window, so a step added below must not send keys or clicks to it.
        EXPECT_TRUE(viewer.modals.all_answered());
        EXPECT_EQ(services.main_window(), nullptr) << "OK closed the window";
    }, 120000);

    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

TEST_F(EndToEnd, BrowseSaveBothFilesAndQuit) { browse_save_and_quit(file); }

TEST_F(EndToEnd, BrowseSaveBothFilesOfARealFileAndQuit) {
    const QString real = shared_data_file("6900388_prof.nc");
    // The data file is optional: without it the test is skipped, not failed. When present, it has
    // to meet the same demands as the written one, down to the 20 characters of the fourth
    // caption.
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "no real file at " << real.toStdString();
    browse_save_and_quit(real);
}

// Cancel in the quit confirmation, by Escape, leaves the viewer as it was.
TEST_F(EndToEnd, EscapeInTheQuitConfirmationChangesNothing) {
    ViewerRun viewer;
    QtServices& services = viewer.services;
    viewer.modals.expect(QStringLiteral("open dialog"),
                         [&](QWidget* modal) { type_into_file_dialog(modal, file); });
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);

    const int exit_code = viewer.run([&] {
        ASSERT_TRUE(wait_for_paint(services.client(), 0));
        // Queued within the script, after the two start-up answers have been used, and before the
        // click that opens the box.
        viewer.modals.expect(QStringLiteral("quit confirmation"),
                             [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QTest::mouseClick(services.button(0), Qt::LeftButton);
        EXPECT_TRUE(viewer.modals.all_answered());
        ASSERT_NE(services.main_window(), nullptr) << "the window stays";
        // An unchanged window is not enough: the viewer must not have begun to release what it
        // holds, and its menu must still be there.
        EXPECT_FALSE(viewer.app.released);
        EXPECT_NE(services.menu_action(104), nullptr) << "the menu stays";
    }, 60000);

    EXPECT_EQ(exit_code, 0);
    // Unlike the run above, this script ends with the window open, so it also matters that the run
    // ended without reaching its limit of 60 seconds.
    EXPECT_FALSE(viewer.timed_out);
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

}  // namespace
