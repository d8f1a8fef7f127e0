#pragma once
// Qt's own dialogs in Japanese whatever the environment's locale. Three things reach
// them: Qt's translation (qtbase_ja), which Qt 6.4's lacks the file dialog's type names
// ("Folder") of; the default locale, which the file types' MIME comments follow; and the
// system locale, from LANG and LC_*, in which Qt's file model writes sizes and dates.

class QFileDialog;

// Once: the default locale Japanese, Qt's Japanese translation and the texts it lacks.
// False when Qt's translation cannot be loaded.
bool install_japanese_translations();

// The dialog's sizes and dates in the default (Japanese) locale rather than the system's.
void show_japanese_file_details(QFileDialog& dialog);
