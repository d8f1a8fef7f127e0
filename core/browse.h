#pragma once
// What the viewer shows: the list and level windows, the selection, the modes, and the
// four pane texts that painting draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/modes.h"
#include "core/dataset.h"
#include "core/view_options.h"

class QualityData;
struct NamedLevels;

inline constexpr int PAGE_SIZE = 30;

struct BrowseState {
    ListMode list_mode = ListMode::Wmo;
    int32_t list_first = 1;
    int32_t list_last = 0;
    int32_t selected = 0;  // 0 none, else 1-based profile
    int32_t level_first = 1;
    int32_t level_last = 0;
    PlotMode plot_mode = PlotMode::Profiles;
    bool operator==(const BrowseState&) const = default;
};

// CP932 texts; they grow as needed.
struct PaneTexts {
    std::string list_text;
    std::string list_header;
    std::string level_text;
    std::string level_header;
    bool operator==(const PaneTexts&) const = default;
};

// The selected profile's levels, copied from the level arrays with the level pane's text:
// the plot is drawn from them, never from the arrays, which a read's readers write in place.
struct SelectedLevels {
    std::vector<float> pres;
    std::vector<float> temp;
    std::vector<float> psal;
};

// The one dataset, browse state and pane texts of the viewer. A selection that needs a
// read becomes the state only once the read has succeeded: until then, and after a
// failed read, state, texts and levels are those from before.
struct Viewer {
    ProfileDataset dataset;
    BrowseState state;
    PaneTexts texts;
    SelectedLevels selected_levels;
    std::string scratch;  // working copy, so a pane text can be rebuilt from its old content
    ReadFailure read_failure;  // why the last read failed, for standard error
    ViewOptions options;
    // What the options need beside the levels, read at loading; merged into the level
    // arrays at the first selection, and let go then.
    std::shared_ptr<QualityData> quality;
    // The variables shown in the TEMP and PSAL places (--show), read at loading the same way.
    std::shared_ptr<NamedLevels> shown;
};

enum class BrowseResult { Changed, Failed, NoSuchData, Ignored };

void start_browsing(Viewer& viewer);
// Rebuilds what the selection shows from the level arrays: the level pane's text and the
// plotted levels.
void refresh_level_pane(Viewer& viewer);

BrowseResult list_step_back(Viewer& viewer);
BrowseResult list_step_forward(Viewer& viewer);
BrowseResult list_page_back(Viewer& viewer);
BrowseResult list_page_forward(Viewer& viewer);
BrowseResult level_step_back(Viewer& viewer);
BrowseResult level_step_forward(Viewer& viewer);
BrowseResult level_page_back(Viewer& viewer);
BrowseResult level_page_forward(Viewer& viewer);
BrowseResult select_row(Viewer& viewer, int row);  // row 1..PAGE_SIZE of the page shown
BrowseResult previous_profile(Viewer& viewer);
BrowseResult next_profile(Viewer& viewer);
BrowseResult toggle_list_mode(Viewer& viewer);
BrowseResult toggle_plot_mode(Viewer& viewer);
