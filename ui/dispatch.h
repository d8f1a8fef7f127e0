#pragma once
// Commands (menu items and buttons) and key presses of the main window.

#include "ui/app.h"

void dispatch_command(App& app, int id);
// ctrl_down: the Control key's state at the time of the key event.
void dispatch_key(App& app, int key, bool ctrl_down);
// OK releases the dataset, destroys the menu and closes the window; Cancel changes nothing.
void confirm_quit(App& app);
void show_about(App& app);
