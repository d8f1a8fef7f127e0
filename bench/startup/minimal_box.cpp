// The floor of the viewer's start: a Qt 6 program that shows the viewer's confirmation
// box, with Qt's Japanese translations, and nothing else. bench/startup/startup_bench.sh
// times it beside the viewer.
//   minimal_box FILE PROFILES
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <string>

#include "text/encoding.h"
#include "text/texts.h"

namespace {

QString qt_text(const std::string& cp932) { return QString::fromStdString(cp932_to_utf8(cp932)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    // The viewer's text: the file's summary, then the question.
    const std::string text = std::string(FILE_NAME_LABEL) + " " + utf8_to_cp932(argv[1]) + "\n" +
                             PROFILE_COUNT_LABEL + " " + argv[2] + " " + NUMBER_SENTENCE_END + "\n\n" +
                             OPEN_QUESTION + "\n";
    QMessageBox box(QMessageBox::Question, qt_text(FILE_EXAMINED_CAPTION), qt_text(text), QMessageBox::NoButton,
                    nullptr);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok ? 0 : 1;
}
