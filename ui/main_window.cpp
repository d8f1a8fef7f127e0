/*
 * Takes the viewer from a hidden main window to the message loop, or ends it early.
 * run_main_window creates the window, then run_open_sequence attaches the menu, gets a path, loads
 * the dataset with its quality and shown levels, builds the controls and asks for confirmation.
 * Only a Continue outcome shows the window. The App carries services, viewer and flags through
 * these steps, and each End outcome passes through end_window, so the caller finds the window
 * already closed.
 */
#include "ui/main_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/qc_flags.h"
#include "core/quality_view.h"
#include "core/shown_levels.h"
#include "client/reader_pool.h"
#include "text/texts.h"
#include "ui/app.h"
#include "ui/menu.h"

namespace {

FileDialogSettings open_dialog_settings() {
    FileDialogSettings settings;
    settings.title = OPEN_DIALOG_TITLE;
    settings.filters = {{NETCDF_FILTER_LABEL, "*.nc"}, {ALL_FILES_FILTER_LABEL, "*.*"}};
    settings.default_suffix = "nc";
    settings.must_exist = true;
    return settings;
}

OpenOutcome end_window(App& app) {
    app.services.close_main_window();
    return OpenOutcome::End;
}

}  // namespace

std::string main_window_title(const ViewOptions& options) {
    std::string title = MAIN_WINDOW_TITLE;
    std::vector<std::string> shown;
    if (!shows_table_variables(options)) shown.push_back(options.shown[0] + "/" + options.shown[1]);
    if (options.adjusted) shown.push_back(ADJUSTED_SHOWN);
    if (options.qc_kept != 0) shown.push_back(QC_KEPT_SHOWN + qc_flags_text(options.qc_kept));
    // An automatic axis hides pressure_max from the caption, and a maximum equal to
    // DEFAULT_PRESSURE_MAX adds nothing, so a run with no options in force keeps the bare title.
    if (options.pressure_auto)
        shown.push_back(PRESSURE_AUTO_SHOWN);
    else if (options.pressure_max != DEFAULT_PRESSURE_MAX)
        shown.push_back(PRESSURE_RANGE_START + std::to_string(options.pressure_max) + PRESSURE_UNIT);
    if (shown.empty()) return title;
    title += " [";
    // The separator goes before each part but the first: parts A and B give " [A, B]".
    for (size_t i = 0; i < shown.size(); ++i) title += (i == 0 ? "" : ", ") + shown[i];
    return title + "]";
}

WindowPlacement main_window_placement(int screen_width, int screen_height,
                                      const ViewOptions& options) {
    // On a 1920 x 1080 screen the top left corner lands at 560, 235. A screen 600 high gives a top
    // of -5, since nothing clamps it.
    return {main_window_title(options),
            (screen_width - MAIN_WINDOW_WIDTH) / 2, (screen_height - MAIN_WINDOW_HEIGHT) / 2,
            MAIN_WINDOW_WIDTH, MAIN_WINDOW_OUTER_HEIGHT};
}

OpenOutcome run_open_sequence(App& app, const std::optional<std::string>& given_path) {
    WindowServices& services = app.services;
    services.attach_menu(main_menu());
    app.menu_attached = true;

    // A reader started now loads its libraries while the user picks a file.
    ReaderPool* readers = app.viewer.dataset.reader.pool;
    if (readers != nullptr) readers->keep_ready(VIEWER_READERS_AT_START);
    // The dialog is not opened when a path was given; an empty optional afterwards can only mean
    // that the dialog returned none, which ends the run without an error box.
    const std::optional<std::string> path =
        given_path ? given_path : services.open_file_dialog(open_dialog_settings());
    if (!path) return end_window(app);

    std::string summary;
    ReadFailure failure;
    // The busy state spans the load and both level reads, and is turned off before any box is
    // shown.
    services.set_busy(true);
    LoadResult loaded = load_dataset(app.viewer.dataset, *path, summary, &failure);
    // A file without what the options show cannot be viewed with them.
    if (loaded == LoadResult::Loaded) {
        choose_shown_columns(app.viewer.dataset, app.viewer.options);
        QualityResult quality = read_quality_at_load(app.viewer.dataset, app.viewer.options, app.viewer.quality);
        if (quality.status == 0) quality = read_shown_at_load(app.viewer.dataset, app.viewer.options, app.viewer.shown);
        if (quality.status != 0) {
            // Turning the result into Unreadable sends a failed level read through the same error
            // branch as a failed load, with its own cause. The dataset was loaded by then, so it
            // is released here.
            loaded = LoadResult::Unreadable;
            failure = quality.failure;
            release_dataset(app.viewer.dataset);
        }
    }
    services.set_busy(false);
    if (loaded != LoadResult::Loaded) {
        // The box says what failed and its details why, in Japanese; standard error says
        // why in English, for scripts.
        const std::string cause = cause_of(failure);
        std::fprintf(stderr, "velmo: %s\n", failure_line(*path, load_result_text(loaded).c_str(), cause).c_str());
        services.message_box(false, load_result_text(loaded), ERROR_CAPTION, BoxIcon::Error,
                             BoxButtons::Ok, box_cause_of(failure));
        return end_window(app);
    }

    // Readers for the first selection's read: none for a file read in this process, one or
    // three (side by side) otherwise.
    if (readers != nullptr) readers->keep_ready(level_read_readers(app.viewer.dataset));
    start_browsing(app.viewer);
    // The counts come from the dataset, so the controls can be made only after a successful load.
    app.controls =
        create_controls(services, app.viewer.dataset.n_prof, app.viewer.dataset.n_levels);

    const std::string question = summary + "\n" + OPEN_QUESTION + "\n";
    services.prepare_main_window_behind_next_box();
    if (services.message_box(true, question, FILE_EXAMINED_CAPTION, BoxIcon::Question,
                             BoxButtons::OkCancel) == ANSWER_OK)
        return OpenOutcome::Continue;

    release_dataset(app.viewer.dataset);
    // paint_plot_area gets this flag from paint_main_window and leaves the curves out once it is
    // set.
    app.released = true;
    return end_window(app);
}

int run_main_window(WindowServices& services, const std::optional<std::string>& given_path,
                    ReaderPool* readers, const ViewOptions& view) {
    // The App lives on this frame until the message loop returns. The options must be in place
    // before the call below, as the window's caption is made from them.
    App app(services);
    app.viewer.dataset.reader.pool = readers;
    app.viewer.options = view;
    return run_main_window(app, given_path);
}

int run_main_window(App& app, const std::optional<std::string>& given_path) {
    WindowServices& services = app.services;
    if (!services.create_main_window(main_window_placement(services.screen_width(),
                                                           services.screen_height(),
                                                           app.viewer.options),
                                     app)) {
        services.message_box(false, WINDOW_FAILED_TEXT, ERROR_CAPTION,
                             BoxIcon::Error, BoxButtons::Ok);
        return 1;
    }
    // The sequence has shown its own boxes; ending here needs none more.
    if (run_open_sequence(app, given_path) == OpenOutcome::End) return 1;
    services.show_main_window();
    return services.run_message_loop();
}
