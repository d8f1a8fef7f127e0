/*
 * Writes a generated Argo file, creates the window and queues the answers before running the open
 * sequence, so a test starts out already browsing.
 */
#include "tests/window_fixture.h"

#include "ui/main_window.h"

bool WindowFixture::open(const ArgoContents& contents) {
    path = write_argo(files, "window.nc", contents);
    if (path.empty() || !services.create_main_window(main_window_placement(1024, 768), app))
        return false;
    services.dialog_answers.push_back(path);
    services.box_answers.push_back(ANSWER_OK);
    const bool browsing = run_open_sequence(app) == OpenOutcome::Continue;
    services.clear_records();
    return browsing;
}
