#include "figure/figure_options.h"

const VariableRange* range_of(const FigureOptions& options, const std::string& variable) {
    for (const VariableRange& range : options.ranges)
        if (range.variable == variable) return &range;
    return nullptr;
}

void figure_size(const FigureOptions& options, int& width, int& height) {
    const bool ts = options.kind == FigureKind::Ts;
    width = options.width > 0 ? options.width : ts ? TS_FIGURE_WIDTH : PROFILE_FIGURE_WIDTH;
    height = options.height > 0 ? options.height : ts ? TS_FIGURE_HEIGHT : PROFILE_FIGURE_HEIGHT;
}
