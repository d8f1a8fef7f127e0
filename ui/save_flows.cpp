#include "ui/save_flows.h"

#include "core/messages.h"
#include "text/level_text.h"
#include "text/list_text.h"
#include "text/text_file.h"

namespace {

std::string warning_text(const char* what, const char* how) {
    return std::string(what) + "\n\n" + how + "\n" +
           "欠損値や異常値があってもそのまま書き出しますので注意してください。";
}

FileDialogSettings save_dialog_settings(const std::string& save_path) {
    FileDialogSettings settings;
    settings.title = "Velmo: 名前をつけて保存";
    settings.filters = {{"CSV (*.csv)", "*.csv"}, {"All files (*.*)", "*.*"}};
    settings.default_suffix = "csv";
    settings.initial_path = save_path;
    settings.confirm_overwrite = true;
    return settings;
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
    if (write_text_file(app.save_path, csv) != 0)
        services.message_box(true, WRITE_FAILED_TEXT, ERROR_CAPTION, BoxIcon::Error,
                             BoxButtons::Ok);
    return true;
}

}  // namespace

bool save_profile_list(App& app) {
    const ProfileDataset& dataset = app.viewer.dataset;
    std::string csv;
    build_list_text(dataset.profiles, LIST_CSV, PAGE_SIZE, 1, static_cast<int>(dataset.n_prof),
                    csv);
    return warn_choose_and_write(
        app, csv, "Velmo: プロファイル一覧の保存",
        warning_text("プロファイル一覧をファイルに保存します。",
                     "各プロファイルのプロファイル番号、WMO番号、年月日、緯度、経度の値を指定したファイルにCSV形式で書き出します。"));
}

bool save_profile_levels(App& app) {
    const ProfileDataset& dataset = app.viewer.dataset;
    const int32_t selected = app.viewer.state.selected;
    if (selected < 1) return false;
    std::string csv;
    build_level_text(dataset.levels, dataset.n_levels, PAGE_SIZE, true, selected, 1,
                     static_cast<int>(dataset.n_levels), csv);
    return warn_choose_and_write(
        app, csv, "Velmo: プロファイルの保存",
        warning_text("今表示しているプロファイルの水温・塩分データをファイルに保存します。",
                     "各観測層の圧力、水温、塩分の値を指定したファイルにCSV形式で書き出します。"));
}
