#pragma once
// Start-up of the viewer: the main window, the open sequence, the buttons and the rule
// that enables the level controls.

#include <optional>
#include <string>

#include "core/view_options.h"
#include "ui/services.h"

struct App;
class ReaderPool;

// The window's width, and the height it is centred by and its left edge line reaches;
// its outer height, menu bar included, is MAIN_WINDOW_OUTER_HEIGHT.
inline constexpr int MAIN_WINDOW_WIDTH = 800;
inline constexpr int MAIN_WINDOW_HEIGHT = 610;
inline constexpr int MAIN_WINDOW_OUTER_HEIGHT = 635;

// The program's entry point: 0 after the window was shown and closed, 1 when the open
// sequence ended the window (its boxes were already shown). A given path (native, from
// the command line) takes the place of the open dialog's answer.
// `readers`, when given, keeps readers started ahead of time for the viewer's reads;
// `view` is what the command line chose to show.
int run_main_window(WindowServices& services,
                    const std::optional<std::string>& given_path = std::nullopt,
                    ReaderPool* readers = nullptr, const ViewOptions& view = {});
// The same on an App the caller holds, which lets it look at the viewer while it runs.
int run_main_window(App& app, const std::optional<std::string>& given_path = std::nullopt);

// Caption, outer size 800 x 635, centred on the screen by the 800 x 610 the panes use
// (the menu bar and frame are left out of the centring).
WindowPlacement main_window_placement(int screen_width, int screen_height,
                                      const ViewOptions& options = {});
// The caption: with any option in force it ends with what is shown, as in
// " [調整値, QC 1,2,5,8, 0～3000 dbar]", naming the flags --qc keeps; an automatic axis
// not yet decided is "圧力 自動"; variables shown with --show come first, as "DOXY/CHLA".
std::string main_window_title(const ViewOptions& options);

enum class OpenOutcome { Continue, End };
// Runs on the created, still hidden window: menu, open dialog, loading, browsing, buttons
// and confirmation. End means the window was already closed (services.close_main_window).
OpenOutcome run_open_sequence(App& app,
                              const std::optional<std::string>& given_path = std::nullopt);
