// Qt's own texts (standard buttons, file dialog labels, the overwrite question) read in
// Japanese whatever the locale of the environment.
#include <QDialogButtonBox>
#include <QFileDialog>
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

// Opens real dialogs through QtServices under an English locale and checks that their texts are
// Japanese. Each test first queues handlers with ModalDriver, then makes the call that shows the
// dialog; the handler reads the texts into the test's locals and closes the dialog, and the checks
// follow once the call has returned.
class JapaneseTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An English environment: the viewer must not follow it.
        setenv("LANG", "en_US.UTF-8", 1);
        // LC_ALL takes precedence over LANG, so a value inherited from the caller would otherwise
        // win.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        // Comes after both setenv calls, so that an application created here starts in the English
        // environment.
        ensure_application();
    }
    QtServices services;
    ModalDriver modals;
};

// Finds the label by object name at any depth. A missing one gives, say, "(no lookInLabel)", so
// the comparison fails with its name instead of using a null pointer.
QString label_text(QWidget* dialog, const char* name) {
    const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

// One flag sets two opposite rules: opening needs an existing file, saving asks before replacing
// one.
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
    modals.expect(QStringLiteral("question"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ok = box->button(QMessageBox::Ok)->text();
        cancel = box->button(QMessageBox::Cancel)->text();
        // Closes the box as Cancel, which the ANSWER_CANCEL check relies on.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    const int answer = services.message_box(false, "?", "Velmo: ", BoxIcon::Question,
                                            BoxButtons::OkCancel);
    EXPECT_EQ(answer, ANSWER_CANCEL);
    EXPECT_EQ(cancel, QStringLiteral(u"キャンセル"));
    EXPECT_EQ(ok, QStringLiteral("OK"));
    EXPECT_TRUE(modals.all_answered());
}

TEST_F(JapaneseTexts, OpenDialogLabelsAreJapanese) {
    QStringList labels;
    QString accept;
    modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
        labels << label_text(modal, "lookInLabel") << label_text(modal, "fileNameLabel")
               << label_text(modal, "fileTypeLabel");
        // Each button's text is followed by a bar, so the expected string ends in one, unlike the
        // joined labels.
        if (auto* buttons = modal->findChild<QDialogButtonBox*>())
            for (QAbstractButton* button : buttons->buttons()) accept += button->text() + "|";
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Escape chooses no file, so the result must test false.
    EXPECT_FALSE(services.open_file_dialog(dialog_settings(false)));
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
              QStringLiteral(u"アドレス:|ファイル名(&N):|ファイルの種類:").toStdString());
    EXPECT_EQ(accept.toStdString(), QStringLiteral(u"開く(&O)|キャンセル|").toStdString());
}

TEST_F(JapaneseTexts, OverwriteQuestionIsJapanese) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.nc"));
    {
        // Leaves an empty file behind, closed at the end of the scope. Its existence is what
        // brings up the overwrite question.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString question, yes, no;
    // Two dialogs come from one call, so both handlers are queued beforehand, in the order the
    // dialogs appear.
    modals.expect(QStringLiteral("save dialog"),
                  [&](QWidget* modal) { type_into_file_dialog(modal, existing); });
    modals.expect(QStringLiteral("overwrite question"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        // Yes lets the save go through, so the call must return the existing path.
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(services.save_file_dialog(dialog_settings(true)),
              std::optional<std::string>(existing.toStdString()));
    // Only the file name and the key phrase are checked, not the whole sentence.
    EXPECT_TRUE(question.contains(QStringLiteral(u"old.nc"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(u"既に存在します"))) << question.toStdString();
    EXPECT_EQ(yes, QStringLiteral(u"はい(&Y)"));
    EXPECT_EQ(no, QStringLiteral(u"いいえ(&N)"));
}

}  // namespace
