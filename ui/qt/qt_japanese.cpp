#include "ui/qt/qt_japanese.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

#include "text/texts.h"
#include "ui/qt/qt_text.h"

namespace {

// The file type names Qt asks for in the context "QAbstractFileIconProvider", which its
// Japanese translation does not hold; every other text is left to that translation.
class MissingTranslations : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (context == nullptr || source == nullptr || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (std::strcmp(source, "Folder") == 0) return qt_text(FOLDER_TYPE_NAME);
        if (std::strcmp(source, "Drive") == 0) return qt_text(DRIVE_TYPE_NAME);
        if (std::strcmp(source, "Shortcut") == 0 || std::strcmp(source, "Alias") == 0)
            return qt_text(SHORTCUT_TYPE_NAME);
        if (std::strcmp(source, "Unknown") == 0) return qt_text(UNKNOWN_TYPE_NAME);
        return {};
    }
    bool isEmpty() const override { return false; }
};

// QFileSystemModel's columns: name, size, type, date modified. Its size and date texts
// come from QLocale::system(); these come from the default locale.
class JapaneseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files != nullptr) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
            if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

bool install_japanese_translations() {
    static bool installed = [] {
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral("qtbase_ja"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        // Installed after Qt's, so asked first; it answers only what Qt's lacks.
        return QCoreApplication::installTranslator(translator) &&
               QCoreApplication::installTranslator(new MissingTranslations(QCoreApplication::instance()));
    }();
    return installed;
}

void show_japanese_file_details(QFileDialog& dialog) { dialog.setProxyModel(new JapaneseFileDetails(&dialog)); }
