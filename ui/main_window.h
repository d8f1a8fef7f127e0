#pragma once
// Start-up of the viewer: the main window, the open sequence, the buttons and the rule
// that enables the level controls.

#include <optional>
#include <string>

#include "ui/services.h"

struct App;

// The program's entry point: 0 after the window was shown and closed, 1 when the open
// sequence ended the window (its boxes were already shown). A given path (native, from
// the command line) takes the place of the open dialog's answer.
int run_main_window(WindowServices& services,
                    const std::optional<std::string>& given_path = std::nullopt);

// Caption, outer size 800 x 635, centred by the screen size as the window always was
// (the vertical term uses 610, not 635).
WindowSpec main_window_spec(int screen_width, int screen_height);

enum class OpenOutcome { Continue, End };
// Runs on the created, still hidden window: menu, open dialog, loading, browsing, buttons
// and confirmation. End means the window was already closed (services.close_main_window).
OpenOutcome run_open_sequence(App& app,
                              const std::optional<std::string>& given_path = std::nullopt);
