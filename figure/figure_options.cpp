/*
 * Reads parsed options: the axis range given for a variable, and the figure's size.
 */
#include "figure/figure_options.h"

const VariableRange* range_of(const FigureOptions& options, const std::string& variable) {
    // The first match wins; the pointer is into options.ranges and must not outlive it.
    for (const VariableRange& range : options.ranges)
        if (range.variable == variable) return &range;
    return nullptr;
}

void figure_size(const FigureOptions& options, int& width, int& height) {
    int w = PROFILE_FIGURE_WIDTH, h = PROFILE_FIGURE_HEIGHT;
    switch (options.kind) {
        case FigureKind::Profile: break;
        case FigureKind::Ts: w = TS_FIGURE_WIDTH, h = TS_FIGURE_HEIGHT; break;
        case FigureKind::Section: w = SECTION_FIGURE_WIDTH, h = SECTION_FIGURE_HEIGHT; break;
        case FigureKind::Map: w = MAP_FIGURE_WIDTH, h = MAP_FIGURE_HEIGHT; break;
    }
    // Each side falls back alone: Ts with width 500 and height 0 gives 500 by 800.
    width = options.width > 0 ? options.width : w;
    height = options.height > 0 ? options.height : h;
}
