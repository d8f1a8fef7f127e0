#include "ui/save_flows.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "text/level_text.h"
#include "text/list_text.h"
#include "files/text_file.h"
#include "text/texts.h"

namespace {

std::string warning_text(const char* what, const char* how) {
    return std::string(what) + "\n\n" + how + "\n" + SAVE_AS_IS_WARNING;
}

FileDialogSettings save_dialog_settings(const std::string& save_path) {
    FileDialogSettings settings;
    settings.title = SAVE_DIALOG_TITLE;
    settings.filters = {{CSV_FILTER_LABEL, "*.csv"}, {ALL_FILES_FILTER_LABEL, "*.*"}};
    settings.default_suffix = "csv";
    settings.initial_path = save_path;
    settings.confirm_overwrite = true;
    return settings;
}

// Writes as write_text_file does: nothing when all of the text is there, else the errno
// of the failure (0 when none was recorded).
std::optional<int> write_failure(const std::string& path, std::string_view text) {
    TextFileWriter file;
    if (file.begin(path) && file.write(text) && file.finish()) return std::nullopt;
    return file.error();
}

// Warning, save dialog, write, and the box of a failed write. The CSV text is the
// flow's own, so the panes stay as they are. The open data file is never written over.
bool warn_choose_and_write(App& app, const std::string& csv, const std::string& caption,
                           const std::string& warning) {
    WindowServices& services = app.services;
    if (services.message_box(true, warning, caption, BoxIcon::Warning, BoxButtons::OkCancel) !=
        ANSWER_OK)
        return false;
    const std::optional<std::string> path =
        services.save_file_dialog(save_dialog_settings(app.save_path));
    if (!path) return false;
    app.save_path = *path;
    if (same_file(app.save_path, app.viewer.dataset.path)) {
        services.message_box(true, DATA_FILE_TARGET_TEXT, caption, BoxIcon::Warning,
                             BoxButtons::Ok);
        return true;
    }
    if (const std::optional<int> err = write_failure(app.save_path, csv)) {
        // The box says what failed; its details say why in Japanese, standard error in
        // the English words velmo-csv uses for the same failure.
        const std::string cause = *err != 0 ? std::strerror(*err) : "write failed";
        std::fprintf(stderr, "velmo: %s\n", failure_line(app.save_path, WRITE_FAILED_TEXT, cause).c_str());
        services.message_box(true, WRITE_FAILED_TEXT, ERROR_CAPTION, BoxIcon::Error,
                             BoxButtons::Ok, box_cause_of_errno(*err));
    }
    return true;
}

}  // namespace

bool save_profile_list(App& app) {
    const ProfileDataset& dataset = app.viewer.dataset;
    return warn_choose_and_write(
        app, profile_list_csv(dataset), LIST_SAVE_CAPTION, warning_text(LIST_SAVE_WHAT, LIST_SAVE_HOW));
}

bool save_profile_levels(App& app) {
    const ProfileDataset& dataset = app.viewer.dataset;
    const int32_t selected = app.viewer.state.selected;
    if (selected < 1) return false;
    return warn_choose_and_write(
        app, profile_levels_csv(dataset, selected), PROFILE_SAVE_CAPTION,
        warning_text(PROFILE_SAVE_WHAT, PROFILE_SAVE_HOW));
}
