#include "ui/app.h"

#include "ui/dispatch.h"
#include "ui/figure_window.h"
#include "ui/paint.h"

// A row button's first selection reads the level data of every profile, which can take
// seconds on the largest files; the other commands read nothing.
void App::on_command(int id) {
    const bool may_read = id >= 1 && id <= PAGE_SIZE;
    if (may_read) services.set_busy(true);
    dispatch_command(*this, id);
    if (may_read) services.set_busy(false);
}
void App::on_key(Key key, KeyModifiers held) { dispatch_key(*this, key, held); }
void App::on_paint(Surface& surface) { paint_main_window(*this, surface); }
// The figure window goes with the main window.
void App::on_destroy() {
    close_figure_window(*this);
    services.end_message_loop(0);
}
void App::on_figure_resize(int width, int height, double scale) { figure_window_resized(*this, width, height, scale); }
void App::on_figure_closed() { figure_window_closed(*this); }
void App::on_figure_key(Key key, KeyModifiers held) { dispatch_key(*this, key, held); }
