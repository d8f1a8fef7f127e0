#include "core/browse.h"

#include <netcdf.h>

#include <cstddef>
#include <span>

#include "argo/level_reader.h"
#include "core/pressure_scale.h"
#include "client/reader_pool.h"
#include "core/quality_view.h"
#include "core/shown_levels.h"
#include "text/level_text.h"
#include "text/list_text.h"

namespace {

// last = first + W - 1, cut to N; the comparison with N is unsigned.
int32_t window_last(int32_t first, uint32_t n) {
    // With a page of 10 rows, first 1 and n 5 give 5. For n 0 the result is 0, so the window 1 to
    // 0 is empty and select_row() finds no row in it.
    const int32_t last = first + PAGE_SIZE - 1;
    return static_cast<uint32_t>(last) > n ? static_cast<int32_t>(n) : last;
}

void step_back(int32_t& first, int32_t& last, uint32_t n) {
    if (first >= 2) --first;
    last = window_last(first, n);
}

void step_forward(int32_t& first, int32_t& last, uint32_t n) {
    // Worked out afresh, because the incoming last may have been cut to n. The window moves only
    // while a whole page still fits: with 10 rows and n 12, first 2 moves to 3 and then stays
    // there.
    last = first + PAGE_SIZE - 1;
    if (static_cast<uint32_t>(last) + 1u <= n) ++first;
    last = window_last(first, n);
}

using Step = void (*)(int32_t&, int32_t&, uint32_t);

void repeat_step(Step step, int times, int32_t& first, int32_t& last, uint32_t n) {
    // Paging is a page of single steps, so each one obeys the limits at the ends: with 10 rows,
    // going back from first 5 ends at 1.
    for (int i = 0; i < times; ++i) step(first, last, n);
}

void rebuild_list(Viewer& v) {
    build_list_text(v.dataset.profiles, TextForm::Page, v.state.list_mode, PAGE_SIZE,
                    v.state.list_first, v.state.list_last, v.texts.list_text);
}

BrowseResult move_list(Viewer& v, Step step, int times) {
    repeat_step(step, times, v.state.list_first, v.state.list_last, v.dataset.n_prof);
    rebuild_list(v);
    return BrowseResult::Changed;
}

BrowseResult move_levels(Viewer& v, Step step, int times) {
    // The level window belongs to the selected profile; without one there is nothing to move.
    if (v.state.selected < 1) return BrowseResult::Ignored;
    repeat_step(step, times, v.state.level_first, v.state.level_last, v.dataset.n_levels);
    refresh_level_pane(v);
    return BrowseResult::Changed;
}

void levels_to_top(Viewer& v) {
    v.state.level_first = 1;
    v.state.level_last = window_last(1, v.dataset.n_levels);
}

void copy_selected_levels(Viewer& v) {
    const ProfileDataset& d = v.dataset;
    const LevelArrays& l = d.levels;
    SelectedLevels& out = v.selected_levels;
    out.pres.clear();
    out.temp.clear();
    out.psal.clear();
    const int32_t p = v.state.selected;
    if (p < 1 || static_cast<uint32_t>(p) > d.n_prof || !l[PRES] || !l[TEMP] || !l[PSAL]) return;
    const size_t start = (static_cast<size_t>(p) - 1) * d.n_levels;
    const size_t end = start + d.n_levels;
    out.pres.assign(l[PRES].get() + start, l[PRES].get() + end);
    out.temp.assign(l[TEMP].get() + start, l[TEMP].get() + end);
    out.psal.assign(l[PSAL].get() + start, l[PSAL].get() + end);
}

BrowseResult select_profile(Viewer& v, int32_t profile) {
    v.state.selected = profile;
    // The selection and the window must both be set before the refresh, which reads them.
    levels_to_top(v);
    refresh_level_pane(v);
    return BrowseResult::Changed;
}

// 0 on success, 1 on failure, like the reader. The options' values are merged into the
// arrays once, here, so the table, the plot and the saved file all show them; the
// automatic pressure axis is decided from them and their flags.
int read_levels(Viewer& v) {
    v.read_failure = ReadFailure{};
    if (read_dataset_levels(v.dataset, &v.read_failure) != 0) return 1;
    const QualityResult merged = merge_quality_for_view(v.dataset, v.options, v.quality);
    v.read_failure = merged.failure;
    if (merged.status != 0) return merged.status;
    const QualityResult placed = place_shown_levels(v.dataset, v.options, v.shown);
    v.read_failure = placed.failure;
    if (placed.status != 0) return placed.status;
    resolve_pressure_max(v.options, v.dataset, shown_pressure_flags(v.quality.get()));
    // The arrays hold the chosen values from now on.
    v.quality.reset();
    return 0;
}

// The fills a level may hold: Argo's, and the library's default for a float variable
// without _FillValue.
constexpr float LEVEL_FILLS[] = {MISSING_VALUE, NC_FILL_FLOAT};

// With --adjusted or --qc a value may be hidden or an adjusted fill, and the pane marks
// each such one, as it marks the fills of variables shown by name (read as MISSING_VALUE);
// without them it prints every value as stored.
std::span<const float> marked_in_pane(const ViewOptions& options) {
    if (!options.adjusted && options.qc_kept == 0 && shows_table_variables(options)) return {};
    return LEVEL_FILLS;
}

}  // namespace

void start_browsing(Viewer& viewer) {
    BrowseState& s = viewer.state;
    s.list_mode = ListMode::Wmo;
    s.plot_mode = PlotMode::Profiles;
    s.selected = 0;
    s.list_first = 1;
    s.list_last = window_last(1, viewer.dataset.n_prof);
    s.level_first = 1;
    s.level_last = window_last(1, viewer.dataset.n_levels);
    rebuild_list(viewer);
    viewer.texts.list_header = list_heading_text(ListMode::Wmo);
    viewer.texts.level_text.clear();
    viewer.texts.level_header.clear();
    viewer.selected_levels = {};
}

void refresh_level_pane(Viewer& viewer) {
    const BrowseState& s = viewer.state;
    const ProfileDataset& d = viewer.dataset;

    copy_selected_levels(viewer);
    const int32_t p = s.selected;
    std::string& out = viewer.texts.level_text;
    out.clear();
    // Nothing selected: the pane shows nothing, as before the first selection.
    if (p < 1 || static_cast<uint32_t>(p) > d.n_prof) {
        viewer.texts.level_header.clear();
        return;
    }
    std::string& rows = viewer.scratch;
    build_level_text(d.levels, d.n_levels, TextForm::Page, PAGE_SIZE, p, s.level_first,
                     s.level_last, rows, marked_in_pane(viewer.options));
    append_level_caption(out, d.profiles, p);
    out += rows;
    viewer.texts.level_header = level_heading_text(d.levels.columns);
}

BrowseResult list_step_back(Viewer& viewer) { return move_list(viewer, step_back, 1); }
BrowseResult list_step_forward(Viewer& viewer) { return move_list(viewer, step_forward, 1); }
BrowseResult list_page_back(Viewer& viewer) { return move_list(viewer, step_back, PAGE_SIZE); }
BrowseResult list_page_forward(Viewer& viewer) {
    return move_list(viewer, step_forward, PAGE_SIZE);
}

BrowseResult level_step_back(Viewer& viewer) { return move_levels(viewer, step_back, 1); }
BrowseResult level_step_forward(Viewer& viewer) { return move_levels(viewer, step_forward, 1); }
BrowseResult level_page_back(Viewer& viewer) {
    return move_levels(viewer, step_back, PAGE_SIZE);
}
BrowseResult level_page_forward(Viewer& viewer) {
    return move_levels(viewer, step_forward, PAGE_SIZE);
}

BrowseResult select_row(Viewer& viewer, int row) {
    const BrowseState& s = viewer.state;
    // Only the row buttons call this; any other number is not a row of the page.
    if (row < 1 || row > PAGE_SIZE) return BrowseResult::Ignored;
    const int32_t rows = s.list_last - s.list_first + 1;
    if (row > rows) return BrowseResult::NoSuchData;

    // The first selection reads every profile's levels. Nothing changes before the read
    // has succeeded: a repaint meanwhile shows the window as before the click.
    if (s.selected <= 0) {
        // The last read a reader makes: those it is handed are not replaced, and none waits
        // for the rest of the session unless the read must be tried again.
        ReaderPool* readers = viewer.dataset.reader.pool;
        if (readers != nullptr) readers->stop_refilling();
        const int read = read_levels(viewer);
        if (readers != nullptr) readers->keep_ready(read == 0 ? 0 : level_read_readers(viewer.dataset));
        if (read != 0) return BrowseResult::Failed;
    }
    return select_profile(viewer, s.list_first + row - 1);
}

BrowseResult previous_profile(Viewer& viewer) {
    if (viewer.state.selected <= 1) return BrowseResult::Ignored;
    return select_profile(viewer, viewer.state.selected - 1);
}

BrowseResult next_profile(Viewer& viewer) {
    const int32_t selected = viewer.state.selected;
    // With nothing selected the levels may not have been read yet, and this function doesn't read
    // them, so it won't step from 0 to profile 1.
    if (selected == 0 || static_cast<uint32_t>(selected) >= viewer.dataset.n_prof) {
        return BrowseResult::Ignored;
    }
    return select_profile(viewer, selected + 1);
}

BrowseResult toggle_list_mode(Viewer& viewer) {
    BrowseState& s = viewer.state;
    s.list_mode = s.list_mode == ListMode::Wmo ? ListMode::Date : ListMode::Wmo;
    rebuild_list(viewer);
    viewer.texts.list_header = list_heading_text(s.list_mode);
    return BrowseResult::Changed;
}

BrowseResult toggle_plot_mode(Viewer& viewer) {
    BrowseState& s = viewer.state;
    // No text is rebuilt, since none of the calls that build them here takes plot_mode.
    s.plot_mode = s.plot_mode == PlotMode::Profiles ? PlotMode::TsDiagram : PlotMode::Profiles;
    return BrowseResult::Changed;
}
