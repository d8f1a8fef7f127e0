#include "ui/figure_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "coast/gshhg.h"
#include "figure/axes_layout.h"
#include "figure/figure_drawing.h"
#include "figure/figure_layout.h"
#include "figure/float_levels.h"
#include "plot/section.h"
#include "text/encoding.h"
#include "text/texts.h"
#include "ui/app.h"

struct FigureWindowCache {
    std::optional<FileFigureData> section;    // pressure and the coloured variable
    std::optional<VariableRange> section_colours;  // the rounded range of its values
    std::optional<FileFigureData> positions;  // the map's
    std::optional<GeoBox> coast_box;          // what `coast` was read for
    Coast coast;
};

namespace {

// The selected profile's own levels and its header entries, viewed in the viewer's arrays;
// only those levels are converted (figure/float_levels.h), never the file's.
OneProfileLevels profile_levels(const Viewer& viewer, uint32_t profile) {
    const ProfileDataset& d = viewer.dataset;
    const size_t start = size_t{profile} * d.n_levels;
    OneProfileLevels levels;
    levels.n_levels = d.n_levels;
    levels.pressure = d.levels[PRES].get() + start;
    // The variables the main window shows in its TEMP and PSAL places (--show).
    levels.variables = {{viewer.options.shown[0], d.levels[TEMP].get() + start},
                        {viewer.options.shown[1], d.levels[PSAL].get() + start}};
    if (d.profiles.platform) levels.platform = d.profiles.platform.get() + profile;
    if (d.profiles.latitude) levels.latitude = d.profiles.latitude.get() + profile;
    if (d.profiles.longitude) levels.longitude = d.profiles.longitude.get() + profile;
    return levels;
}

// The whole-file arrays, viewed: pressure and the variables named (none for a map).
FileLevels file_levels(const Viewer& viewer, bool levels) {
    const ProfileDataset& d = viewer.dataset;
    FileLevels file;
    file.n_prof = d.n_prof;
    file.n_levels = d.n_levels;
    if (levels) {
        file.pressure = d.levels[PRES].get();
        // The section's colour is the variable in the main window's TEMP place.
        file.variables = {{viewer.options.shown[0], d.levels[TEMP].get()}};
    }
    file.year = d.profiles.year.get();
    file.month = d.profiles.month.get();
    file.day = d.profiles.day.get();
    file.platform = d.profiles.platform.get();
    file.latitude = d.profiles.latitude.get();
    file.longitude = d.profiles.longitude.get();
    return file;
}

Figure text_figure(int width, int height, const char* text);

Figure blank_of(const FigureOptions& options) {
    Figure blank;
    figure_size(options, blank.width, blank.height);
    return blank;
}

// Converted at the first figure, then kept: the arrays do not change once read.
const FigureData* every_profile(std::optional<FileFigureData>& kept, const Viewer& viewer, bool levels) {
    if (!kept) {
        FileFigureData data;
        if (!data.fill(file_levels(viewer, levels))) return nullptr;
        kept = std::move(data);
    }
    return &kept->data();
}

// The colours' range is the data's, found once: every redraw would scan every level.
Figure section_figure(const Viewer& viewer, uint32_t profile, const FigureOptions& given, FigureWindowCache& cache) {
    const FigureData* data = every_profile(cache.section, viewer, true);
    if (data == nullptr || data->variables.empty()) return blank_of(given);
    const FigureVariable& variable = data->variables[0];
    if (!cache.section_colours) {
        std::vector<double> x(data->n_prof);
        for (uint32_t p = 0; p < data->n_prof; ++p) x[p] = p + 1.0;  // every profile counts
        const SectionValues values{data->n_prof, data->n_levels, data->pressure, variable.values};
        const std::optional<SectionRanges> ranges = section_ranges(values, section_columns(x.data(), data->n_prof));
        const AxisTicks ticks = ranges ? data_axis(ranges->least, ranges->most) : data_axis(NAN, NAN);
        cache.section_colours = VariableRange{variable.name, ticks.minimum, ticks.maximum};
    }
    FigureOptions options = given;
    options.section_variable = variable.name;
    options.ranges.push_back(*cache.section_colours);
    return layout_section(*data, profile, options);
}

// The coastlines are read again only when the extent moves (a resize to another shape).
Figure map_figure(const Viewer& viewer, uint32_t profile, const FigureOptions& options, FigureWindowCache& cache) {
    const FigureData* data = every_profile(cache.positions, viewer, false);
    if (data == nullptr) return blank_of(options);
    const std::optional<MapExtent> extent = map_figure_extent(*data, options);
    if (!extent) return text_figure(options.width, options.height, CAUSE_NO_POSITIONS_TEXT);
    if (cache.coast_box != extent->box) {
        cache.coast = read_coast(coast_file(coast_resolution_for(extent->box), options.coast_folder), extent->box);
        cache.coast_box = extent->box;
        if (const std::string warning = coast_warning(cache.coast.failure); !warning.empty())
            std::fprintf(stderr, "velmo: %s\n", warning.c_str());
    }
    return layout_map(*data, profile, options, *extent, cache.coast);
}

template <Figure (*layout)(const FigureData&, uint32_t, const FigureOptions&)>
Figure one_profile_figure(const Viewer& viewer, uint32_t profile, const FigureOptions& options, FigureWindowCache&) {
    OneProfileData data;
    if (!data.fill(options.kind, profile_levels(viewer, profile))) return blank_of(options);
    return layout(data.data(), 0, options);
}

// A T-S diagram needs temperature and salinity, which --show may have put aside.
Figure ts_figure(const Viewer& viewer, uint32_t profile, const FigureOptions& options, FigureWindowCache& cache) {
    if (!shows_table_variables(viewer.options))
        return text_figure(options.width, options.height, TS_FIGURE_NEEDS_TEMP_PSAL_TEXT);
    return one_profile_figure<layout_ts>(viewer, profile, options, cache);
}

constexpr FigureWindowKind KINDS[] = {
    {FigureKind::Profile, ID_MENU_PROFILE_FIGURE, PROFILE_FIGURE_MENU_ITEM, PROFILE_FIGURE_CAPTION, 560, 700,
     one_profile_figure<layout_profile>},
    {FigureKind::Ts, ID_MENU_TS_FIGURE, TS_FIGURE_MENU_ITEM, TS_FIGURE_CAPTION, 640, 640, ts_figure},
    {FigureKind::Section, ID_MENU_SECTION_FIGURE, SECTION_FIGURE_MENU_ITEM, SECTION_FIGURE_CAPTION, 800, 480,
     section_figure},
    {FigureKind::Map, ID_MENU_MAP_FIGURE, MAP_FIGURE_MENU_ITEM, MAP_FIGURE_CAPTION, 640, 560, map_figure},
};

// The selected profile whose levels the arrays hold, 1-based; 0 for none.
int32_t drawable_selection(const Viewer& viewer) {
    const int32_t p = viewer.state.selected;
    const ProfileDataset& d = viewer.dataset;
    const bool held = d.levels[PRES] && d.levels[TEMP] && d.levels[PSAL];
    return p >= 1 && static_cast<uint32_t>(p) <= d.n_prof && d.n_levels > 0 && held ? p : 0;
}

Figure text_figure(int width, int height, const char* text) {
    Figure figure;
    figure.width = width;
    figure.height = height;
    figure.area = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    const double font = figure_font_size(width, height);
    figure.texts.push_back({cp932_to_utf8(text), {width / 2.0, height / 2.0}, font, 0x606060, 0.5, 0.5});
    return figure;
}

void redraw(App& app) {
    FigureWindowState& w = app.figure_window;
    if (w.kind == nullptr || w.scale <= 0) return;
    w.shown = drawable_selection(app.viewer);
    app.services.set_figure_caption(figure_window_caption(*w.kind, w.shown));
    if (!w.cache) w.cache = new_figure_window_cache();
    // The first figure of every profile converts the file's arrays: on the largest files,
    // long enough for the busy cursor.
    const FigureKind kind = w.kind->kind;
    const bool converts = w.shown != 0 && ((kind == FigureKind::Section && !w.cache->section) ||
                                           (kind == FigureKind::Map && !w.cache->positions));
    if (converts) app.services.set_busy(true);
    const Figure figure = figure_window_figure(app.viewer, *w.kind, w.width, w.height, *w.cache);
    FigurePixels pixels = draw_figure_scaled(figure, w.scale);
    if (converts) app.services.set_busy(false);
    app.services.show_figure(figure, std::move(pixels));
}

}  // namespace

std::span<const FigureWindowKind> figure_window_kinds() { return KINDS; }

const FigureWindowKind* figure_window_kind(int menu_id) {
    for (const FigureWindowKind& kind : KINDS)
        if (kind.menu_id == menu_id) return &kind;
    return nullptr;
}

FigureOptions figure_window_options(const Viewer& viewer, const FigureWindowKind& kind, int width, int height) {
    FigureOptions options;
    options.kind = kind.kind;
    options.width = width;
    options.height = height;
    // An automatic axis not yet decided (no read yet) follows the data meanwhile.
    if (!viewer.options.pressure_auto) options.pressure_max = viewer.options.pressure_max;
    return options;
}

std::shared_ptr<FigureWindowCache> new_figure_window_cache() { return std::make_shared<FigureWindowCache>(); }

Figure figure_window_figure(const Viewer& viewer, const FigureWindowKind& kind, int width, int height,
                            FigureWindowCache& cache) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int32_t selected = drawable_selection(viewer);
    if (selected == 0) return text_figure(width, height, FIGURE_WINDOW_PROMPT);
    return kind.lay_out(viewer, static_cast<uint32_t>(selected - 1), figure_window_options(viewer, kind, width, height),
                        cache);
}

std::string figure_window_caption(const FigureWindowKind& kind, int32_t selected) {
    std::string caption = kind.caption;
    if (selected >= 1) caption += FIGURE_WINDOW_PROFILE + std::to_string(selected);
    return caption;
}

void open_figure_window(App& app, const FigureWindowKind& kind) {
    FigureWindowState& w = app.figure_window;
    const bool was_open = w.kind != nullptr;
    w.kind = &kind;
    if (!was_open) {
        w = {};
        w.kind = &kind;
        // The window reports its size once it shows, and is drawn then.
        app.services.open_figure_window(figure_window_caption(kind, drawable_selection(app.viewer)), kind.width,
                                        kind.height, app);
        return;
    }
    redraw(app);
}

void follow_selection(App& app) {
    const FigureWindowState& w = app.figure_window;
    if (w.kind != nullptr && w.shown != drawable_selection(app.viewer)) redraw(app);
}

void figure_window_resized(App& app, int width, int height, double scale) {
    FigureWindowState& w = app.figure_window;
    if (w.kind == nullptr || app.released) return;
    w.width = width;
    w.height = height;
    w.scale = scale;
    redraw(app);
}

void figure_window_closed(App& app) { app.figure_window = {}; }

void close_figure_window(App& app) {
    if (app.figure_window.kind == nullptr) return;
    app.figure_window = {};
    app.services.close_figure_window();
}
