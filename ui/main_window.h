#pragma once
// Start-up of the viewer: the main window, the open sequence, the buttons and the rule
// that enables the level controls.

#include "ui/services.h"

// The program's entry point: 0 after the window was shown and closed, 1 when the open
// sequence ended the window (its boxes were already shown).
int run_main_window(WindowServices& services);
