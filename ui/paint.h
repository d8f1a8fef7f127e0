#pragma once
// One paint of the main window's client area.

#include "ui/app.h"

// Updates the level controls, then draws the outer lines, the pane texts, the cleared
// plot area and the plot, over whatever the previous paint left.
void paint_main_window(App& app, Surface& surface);
// The plot area alone, as paint_main_window draws it: the larger box cleared, then the
// plot of the selection, without curves once the arrays were given back (`released`).
void paint_plot_area(const Viewer& viewer, bool released, Surface& surface);
