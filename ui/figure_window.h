#pragma once
// The figure window: one figure kind of the profile selected in the main window, laid out
// at the window's size and drawn at its screen's scale, redrawn as the selection moves.
// The kinds are one table; a kind is a row.

#include <cstdint>
#include <memory>
#include <span>

#include "core/browse.h"
#include "figure/figure.h"
#include "figure/figure_options.h"

struct App;
// What a kind keeps while the window is open: the arrays of every profile it converted
// once, and the coastlines read for its extent.
struct FigureWindowCache;

// One kind of the window: its 表示 menu item, its caption (CP932), the client size it
// opens at, and its figure of profile `profile` (0-based) of the viewer's loaded data
// at `options`' size, with what it keeps in `cache`.
struct FigureWindowKind {
    FigureKind kind;
    int menu_id;
    const char* menu_text;
    const char* caption;
    int width, height;
    Figure (*lay_out)(const Viewer& viewer, uint32_t profile, const FigureOptions& options, FigureWindowCache& cache);
};

inline constexpr int ID_MENU_PROFILE_FIGURE = 110;
inline constexpr int ID_MENU_TS_FIGURE = 111;
inline constexpr int ID_MENU_SECTION_FIGURE = 112;
inline constexpr int ID_MENU_MAP_FIGURE = 113;

// Every kind, in the menu's order.
std::span<const FigureWindowKind> figure_window_kinds();
// The kind of a menu item; null for another item.
const FigureWindowKind* figure_window_kind(int menu_id);

// What the window shows, while it is open.
struct FigureWindowState {
    const FigureWindowKind* kind = nullptr;  // null: closed
    int width = 0, height = 0;               // client pixels, as the window reported
    double scale = 0;                        // device pixels to each; 0 before its report
    int32_t shown = -1;                      // the profile drawn (1-based), 0 for none, -1 nothing yet
    std::shared_ptr<FigureWindowCache> cache;
    bool operator==(const FigureWindowState&) const = default;
};

// The figure's options from the viewer's: the pressure axis as the main window's.
FigureOptions figure_window_options(const Viewer& viewer, const FigureWindowKind& kind, int width, int height);
// The figure of the window's kind for the viewer's selection at `width` x `height`: the
// selected profile, or a line asking for one.
Figure figure_window_figure(const Viewer& viewer, const FigureWindowKind& kind, int width, int height,
                            FigureWindowCache& cache);
std::shared_ptr<FigureWindowCache> new_figure_window_cache();
// "Velmo: プロファイル図: プロファイル 12", without the profile when none is selected.
std::string figure_window_caption(const FigureWindowKind& kind, int32_t selected);

// The menu item of a kind: opens the window, or shows that kind in the open one.
void open_figure_window(App& app, const FigureWindowKind& kind);
// After a command or a key: redraws when the selection is no longer the profile shown.
void follow_selection(App& app);
// The window's report of its size and scale: lays out and draws there.
void figure_window_resized(App& app, int width, int height, double scale);
// The user closed the window.
void figure_window_closed(App& app);
// Closes the window when the main window goes (quitting, or its close box).
void close_figure_window(App& app);
