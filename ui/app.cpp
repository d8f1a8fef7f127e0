#include "ui/app.h"

#include "ui/dispatch.h"
#include "ui/paint.h"

void App::on_command(int id) { dispatch_command(*this, id); }
void App::on_key(int key, KeyModifiers held) { dispatch_key(*this, key, held); }
void App::on_paint(Surface& surface) { paint_main_window(*this, surface); }
void App::on_destroy() { services.end_message_loop(0); }
