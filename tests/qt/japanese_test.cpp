// Qt's own texts (standard buttons, file dialog labels, the overwrite question, the file
// list's type names, sizes and dates) read in Japanese whatever the locale of the
// environment.
#include <QAbstractItemModel>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTreeView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/qt/qt_driver.h"
#include "ui/qt/qt_text.h"

namespace {

// The locale is set once for the suite, before the application is asked for, because Qt takes its
// system locale from the environment. The services and the modal driver are made anew for each
// test, so no expected dialog carries over to the next.
class JapaneseTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment of a plain container, whose locale Qt reads as English: the
        // viewer must not follow it.
        setenv("LANG", "C.UTF-8", 1);
        // These outrank LANG, so one left over from the caller's environment would undo the
        // setting above.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"}) unsetenv(name);
        ensure_application();
    }
    QtServices services;
    ModalDriver modals;
};

// A missing label gives a text naming it, such as "(no lookInLabel)", which then shows in the
// failed comparison instead of ending the test on a null pointer.
QString label_text(QWidget* dialog, const char* name) {
    const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

// Opening needs a file that exists; saving takes a new name and asks before replacing an old one.
// The title goes in as CP932, whereas the paths in these tests are UTF-8.
FileDialogSettings dialog_settings(bool save) {
    FileDialogSettings settings;
    settings.title = cp932_text(QStringLiteral(u"Velmo: 開くファイルを選んでください"));
    settings.filters = {{"NetCDF (*.nc)", "*.nc"}};
    settings.default_suffix = "nc";
    settings.must_exist = !save;
    settings.confirm_overwrite = save;
    return settings;
}

TEST_F(JapaneseTexts, BoxButtonsReadOkAndCancelInJapanese) {
    QString ok, cancel;
    // Answers are queued before the call that opens the dialog, as that call returns only once the
    // dialog is closed. The handler copies the texts out because the box may be gone afterwards.
    modals.expect(QStringLiteral("question"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ok = box->button(QMessageBox::Ok)->text();
        cancel = box->button(QMessageBox::Cancel)->text();
        // Escape stands for the cancel button, hence the answer checked below.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    const int answer = services.message_box(false, "?", "Velmo: ", BoxIcon::Question,
                                            BoxButtons::OkCancel);
    EXPECT_EQ(answer, ANSWER_CANCEL);
    EXPECT_EQ(cancel, QStringLiteral(u"キャンセル"));
    // OK reads the same in Japanese, so it is the cancel button that shows the translation at
    // work.
    EXPECT_EQ(ok, QStringLiteral("OK"));
    EXPECT_TRUE(modals.all_answered());
}

TEST_F(JapaneseTexts, OpenDialogLabelsAreJapanese) {
    QStringList labels;
    QString accept;
    modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
        labels << label_text(modal, "lookInLabel") << label_text(modal, "fileNameLabel")
               << label_text(modal, "fileTypeLabel");
        // Each text is followed by a bar, so the comparison covers the number and order of the
        // buttons as well as their wording.
        if (auto* buttons = modal->findChild<QDialogButtonBox*>())
            for (QAbstractButton* button : buttons->buttons()) accept += button->text() + "|";
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Escape gives the dialog up, which comes back as no path.
    EXPECT_FALSE(services.open_file_dialog(dialog_settings(false)));
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
              QStringLiteral(u"アドレス:|ファイル名(&N):|ファイルの種類:").toStdString());
    EXPECT_EQ(accept.toStdString(), QStringLiteral(u"開く(&O)|キャンセル|").toStdString());
}

// The detail view's columns for a folder and a file: the type name, which Qt's own
// translation lacks for a folder, and the size and date, which Qt's file model writes in
// the system locale (here English: "Folder", "2 bytes", "5 Mar 2024 06:07:00").
TEST_F(JapaneseTexts, TheFileListsTypeSizeAndDateAreJapanese) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const QString data = folder.filePath(QStringLiteral("data.nc"));
    {
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("ab", 2), 2);
        ASSERT_TRUE(file.flush());  // else the close writes, and the time with it
        // A QDateTime given no zone is local time, so the list should show 6:07 in whatever time
        // zone the test runs.
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(6, 7)), QFileDevice::FileModificationTime));
    }
    QStringList folder_row, file_row;
    modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
        auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        // Looks a row up by its name each time, because rows may move while the folder is still
        // being read. When the name is missing, -1 makes an invalid index, whose text is empty, so
        // the comparisons fail without a crash.
        const auto row_named = [&](const QString& name) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                if (model->index(r, 0, view->rootIndex()).data().toString() == name) return r;
            return -1;
        };
        // The file system answers in the background.
        const bool listed = QTest::qWaitFor(
            [&] { return row_named(QStringLiteral("sub")) >= 0 && row_named(QStringLiteral("data.nc")) >= 0; }, 10000);
        // Not an ASSERT: leaving the handler here would skip the Escape below and the dialog would
        // stay open.
        EXPECT_TRUE(listed) << "the folder was not listed";
        // Column 0 is the name. Columns 1 to 3 are size, type and date, and land at 0 to 2 in the
        // lists.
        for (int c = 1; c < 4; ++c) {
            folder_row << model->index(row_named(QStringLiteral("sub")), c, view->rootIndex()).data().toString();
            file_row << model->index(row_named(QStringLiteral("data.nc")), c, view->rootIndex()).data().toString();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    FileDialogSettings settings = dialog_settings(false);
    // Starts the dialog in the temporary folder, so that its two entries are the ones listed.
    settings.initial_path = data.toStdString();
    EXPECT_FALSE(services.open_file_dialog(settings));
    // Guards the indexing below, since the lists stay empty if the handler stopped early.
    ASSERT_EQ(folder_row.size(), 3);
    EXPECT_EQ(folder_row[1].toStdString(), QStringLiteral(u"フォルダー").toStdString());
    // The folder's time was not set, so the expected text is made from the time on disk in the
    // default locale. The file's time is fixed and can be compared with a written-out date.
    EXPECT_EQ(folder_row[2].toStdString(), QLocale().toString(QFileInfo(folder.filePath("sub")).lastModified(),
                                                             QLocale::ShortFormat).toStdString());
    ASSERT_EQ(file_row.size(), 3);
    EXPECT_EQ(file_row[0].toStdString(), QStringLiteral(u"2 バイト").toStdString());
    EXPECT_NE(file_row[1], QString());  // the MIME comment, in the default locale
    EXPECT_EQ(file_row[2].toStdString(), QStringLiteral(u"2024/03/05 6:07").toStdString());
    EXPECT_TRUE(modals.all_answered());
}

TEST_F(JapaneseTexts, OverwriteQuestionIsJapanese) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.nc"));
    {
        // An empty file is enough, as only its existence brings up the question.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString question, yes, no;
    // The question opens while the save dialog is still running, so both answers have to be queued
    // beforehand, in the order in which the dialogs appear.
    modals.expect(QStringLiteral("save dialog"),
                  [&](QWidget* modal) { type_into_file_dialog(modal, existing); });
    modals.expect(QStringLiteral("overwrite question"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        // Yes lets the save dialog finish, so the call returns the existing path; No would have
        // gone back to the dialog.
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(services.save_file_dialog(dialog_settings(true)),
              std::optional<std::string>(existing.toStdString()));
    // Only the file name and the key phrase are checked, which leaves the rest of Qt's sentence
    // free to change.
    EXPECT_TRUE(question.contains(QStringLiteral(u"old.nc"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(u"既に存在します"))) << question.toStdString();
    EXPECT_EQ(yes, QStringLiteral(u"はい(&Y)"));
    EXPECT_EQ(no, QStringLiteral(u"いいえ(&N)"));
}

}  // namespace
