#pragma once
// Commands (menu items and buttons) and key presses of the main window.

#include "ui/app.h"

void dispatch_command(App& app, int id);
// held: the modifier keys at the time of the key event. A key with Alt held belongs to
// the window system, not to the viewer, and does nothing here.
void dispatch_key(App& app, Key key, KeyModifiers held);
// OK releases the dataset, destroys the menu and closes the window; Cancel changes nothing.
void confirm_quit(App& app);
void show_about(App& app);
