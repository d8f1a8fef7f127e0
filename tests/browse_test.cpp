/*
 * Drives the browsing operations on a Viewer and checks the state and pane texts they leave
 * behind. A test fills a viewer with init_viewer, calls start_browsing, then sends operations
 * through apply, which compares state and texts before and after and ends in expect_consistent.
 * That check rebuilds the expected texts from the current state, so a test that edits state or
 * level values by hand must refresh the level pane before the next apply. Level values come either
 * from a file written by write_levels_file and read at the first selection, or from direct writes
 * into the arrays.
 */
#include "core/browse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/nc_fixture.h"
#include "tests/test_text.h"
#include "text/level_text.h"
#include "text/list_text.h"

namespace {

// Level values that tell profiles and levels apart.
float pres_of(size_t p, size_t l) { return 10.0f * l + 0.5f * p; }
// Both p and l count from 1 in the callers, so profile 2 at level 3 gives 20 - 0.3 + 0.02 = 19.72.
float temp_of(size_t p, size_t l) { return 20.0f - 0.1f * l + 0.01f * p; }
float psal_of(size_t p, size_t l) { return 34.0f + 0.001f * l + 0.01f * p; }

// A viewer over n_prof x n_levels, as loading leaves it: table filled, level arrays taken
// but unread. The path names a file only when the test writes one.
void init_viewer(Viewer& v, uint32_t n_prof, uint32_t n_levels, const std::string& path = "") {
    ProfileDataset& d = v.dataset;
    d.path = path;
    d.n_prof = n_prof;
    d.n_levels = n_levels;
    d.profiles.year = std::make_unique<int32_t[]>(n_prof);
    d.profiles.month = std::make_unique<int32_t[]>(n_prof);
    d.profiles.day = std::make_unique<int32_t[]>(n_prof);
    d.profiles.platform = std::make_unique<int32_t[]>(n_prof);
    d.profiles.latitude = std::make_unique<float[]>(n_prof);
    d.profiles.longitude = std::make_unique<float[]>(n_prof);
    for (uint32_t i = 0; i < n_prof; ++i) {
        // The moduli keep each date valid: days stop at 28, which every month has. Profile index 0
        // gets 2000, month 1, day 1 and platform 6900000.
        d.profiles.year[i] = 2000 + static_cast<int32_t>(i % 20);
        d.profiles.month[i] = 1 + static_cast<int32_t>(i % 12);
        d.profiles.day[i] = 1 + static_cast<int32_t>(i % 28);
        d.profiles.platform[i] = 6900000 + static_cast<int32_t>(i);
        d.profiles.latitude[i] = -30.0f + 0.5f * static_cast<float>(i);
        d.profiles.longitude[i] = 150.0f + 0.25f * static_cast<float>(i);
    }
    // Widening n_prof first makes the product a size_t multiplication. The arrays hold
    // indeterminate values afterwards, so a test must fill the rows it shows, or select through a
    // file, before level text is built from them.
    const size_t n = size_t{n_prof} * n_levels;
    d.levels[PRES] = std::make_unique_for_overwrite<float[]>(n);
    d.levels[TEMP] = std::make_unique_for_overwrite<float[]>(n);
    d.levels[PSAL] = std::make_unique_for_overwrite<float[]>(n);
}

// The file whose level data the viewer reads at its first selection.
std::string write_levels_file(NcFixture& f, size_t n_prof, size_t n_levels) {
    ArgoContents contents;
    contents.n_prof = n_prof;
    contents.n_levels = n_levels;
    // Values are appended profile by profile, all levels of one before the next, which matches the
    // index (p - 1) * n_levels + (l - 1) used by the tests. The first pressure is 10 + 0.5 = 10.5.
    for (size_t p = 1; p <= n_prof; ++p) {
        for (size_t l = 1; l <= n_levels; ++l) {
            contents.pres.push_back(pres_of(p, l));
            contents.temp.push_back(temp_of(p, l));
            contents.psal.push_back(psal_of(p, l));
        }
    }
    return write_argo(f, "levels.nc", contents);
}

// The last number of a window that starts at first, cut off at n. With pages of 30, a start of 31
// out of 75 ends at 60, and a start of 1 out of 12 ends at 12. For n = 0 the result is 0, so an
// empty window reads 1..0.
int32_t window_end(int32_t first, uint32_t n) {
    return static_cast<int32_t>(std::min<int64_t>(first + PAGE_SIZE - 1, n));
}

// Builds the expected caption independently of the code under test. A profile must be selected:
// selected counts from 1, and 0 would wrap the index below.
std::string caption_line(const Viewer& v) {
    const int32_t p = v.state.selected;
    const size_t i = static_cast<size_t>(p) - 1;
    const ProfileTable& t = v.dataset.profiles;
    char line[64];
    std::snprintf(line, sizeof line, "%03d %07d %02d/%02d/%02d", p % 1000, t.platform[i],
                  t.year[i] % 100, t.month[i], t.day[i]);
    std::string padded = line;
    // Shorter captions are filled to 25 columns. The usual form has 3 + 1 + 7 + 1 + 8 = 20
    // characters and so gains five blanks; longer platform numbers or a negative year use up some
    // of them.
    if (padded.size() < 25) padded.resize(25, ' ');
    return padded + "\n";
}

// What the invariants and the "texts up to date" rule require of any state.
void expect_consistent(const Viewer& v) {
    const BrowseState& s = v.state;
    const ProfileDataset& d = v.dataset;
    EXPECT_TRUE(s.list_mode == ListMode::Wmo || s.list_mode == ListMode::Date);
    EXPECT_TRUE(s.plot_mode == PlotMode::Profiles || s.plot_mode == PlotMode::TsDiagram);
    // The list window and the level window obey the same limits, so one loop checks both. With n =
    // 75 the start may be at most 75 - 30 + 1 = 46, which keeps a full page in view; with fewer
    // entries than a page the start has to stay at 1.
    for (auto [first, last, n] : {std::tuple{s.list_first, s.list_last, d.n_prof},
                                  std::tuple{s.level_first, s.level_last, d.n_levels}}) {
        EXPECT_GE(first, 1);
        EXPECT_EQ(last, window_end(first, n));
        if (n >= static_cast<uint32_t>(PAGE_SIZE)) {
            EXPECT_LE(first, static_cast<int64_t>(n) - PAGE_SIZE + 1);
        } else {
            EXPECT_EQ(first, 1);
        }
    }
    EXPECT_GE(s.selected, 0);
    EXPECT_LE(static_cast<int64_t>(s.selected), static_cast<int64_t>(d.n_prof));

    // The page is rebuilt by the same builder the viewer's texts are compared with, so this proves
    // that the texts match the current state, not that the layout itself is right.
    std::string page;
    build_list_text(d.profiles, TextForm::Page, s.list_mode, PAGE_SIZE, s.list_first,
                    s.list_last, page);
    EXPECT_EQ(v.texts.list_text, page);
    EXPECT_EQ(v.texts.list_header, list_heading_text(s.list_mode));
    // With nothing selected the level pane must be empty, and the level arrays are not touched
    // here, so they may still be unread or even null.
    if (s.selected == 0) {
        EXPECT_EQ(v.texts.level_text, "");
        EXPECT_EQ(v.texts.level_header, "");
    } else {
        std::string rows;
        build_level_text(d.levels, d.n_levels, TextForm::Page, PAGE_SIZE, s.selected,
                         s.level_first, s.level_last, rows);
        // The level text is the caption line, then a line of 19 blanks, then the rows of the
        // current window.
        EXPECT_EQ(v.texts.level_text, caption_line(v) + std::string(19, ' ') + "\n" + rows);
        EXPECT_EQ(v.texts.level_header, as_cp932("\n圧力   水温   塩分  "));
    }
}

// Runs one operation and checks what every operation must keep.
BrowseResult apply(Viewer& v, const std::function<BrowseResult(Viewer&)>& op) {
    // Full copies are taken because an operation that reports anything but Changed must leave both
    // state and texts exactly as they were. The reverse is not required: a step at the end of the
    // list reports Changed with the window in place.
    const BrowseState before = v.state;
    const PaneTexts texts_before = v.texts;
    const BrowseResult result = op(v);
    if (result != BrowseResult::Changed) {
        EXPECT_EQ(v.state, before);
        EXPECT_EQ(v.texts, texts_before);
    }
    if (before.selected != 0) {
        EXPECT_NE(v.state.selected, 0) << "a selection is never undone";
    }
    // A new selection has to start at its first level, wherever the previous profile was scrolled
    // to. Selecting the same profile again does not reach this check, so tests of that case look
    // at level_first themselves.
    if (v.state.selected != before.selected) {
        EXPECT_EQ(v.state.level_first, 1);
        EXPECT_EQ(v.state.level_last, window_end(1, v.dataset.n_levels));
    }
    expect_consistent(v);
    return result;
}

// Pairs an operation with its name for failure messages. WINDOW_CASES refers to operations by
// position, so LIST_OPS and LEVEL_OPS must both keep the order step back, step forward, page back,
// page forward.
struct NamedOp {
    const char* name;
    BrowseResult (*run)(Viewer&);
};
const NamedOp LIST_OPS[] = {{"list_step_back", list_step_back},
                            {"list_step_forward", list_step_forward},
                            {"list_page_back", list_page_back},
                            {"list_page_forward", list_page_forward}};
const NamedOp LEVEL_OPS[] = {{"level_step_back", level_step_back},
                             {"level_step_forward", level_step_forward},
                             {"level_page_back", level_page_back},
                             {"level_page_forward", level_page_forward}};

// Wraps the row number so that select_row fits the one-argument form apply expects. Rows count
// from 1 within the visible list window, not within the whole list.
auto row(int k) {
    return [k](Viewer& v) { return select_row(v, k); };
}

}  // namespace

TEST(StartBrowsing, TwelveProfilesFiveLevels) {
    Viewer v;
    init_viewer(v, 12, 5);
    v.state.selected = 3;  // stale state from before must not survive
    v.texts.level_text = "old";
    start_browsing(v);
    // In order: list mode, list window 1..12, no selection, level window 1..5, plot mode. Both
    // windows are shorter than a page and so end at their counts.
    const BrowseState expected{ListMode::Wmo, 1, 12, 0, 1, 5, PlotMode::Profiles};
    EXPECT_EQ(v.state, expected);
    EXPECT_FALSE(v.texts.list_text.empty());
    expect_consistent(v);
}

// Window moves by the two rules; each row is the window after the operation.
struct WindowCase {
    uint32_t n;
    // Steps are cumulative: each starts from the window the previous one left, and the first
    // starts from the window set by start_browsing.
    std::vector<std::pair<int, std::pair<int32_t, int32_t>>> steps;  // op index, first..last
};
// In the first case paging forward from 31 would start at 61, but the last full page of 75 starts
// at 46, so the window stops at 46..75. Paging back gives 46 - 30 = 16, and the next page back is
// held at 1. With 31 entries there are just two positions, 1..30 and 2..31.
const WindowCase WINDOW_CASES[] = {
    {75, {{3, {31, 60}}, {3, {46, 75}}, {3, {46, 75}}, {2, {16, 45}}, {2, {1, 30}}}},
    {75, {{0, {1, 30}}, {2, {1, 30}}, {1, {2, 31}}, {0, {1, 30}}}},
    {75, {{3, {31, 60}}, {3, {46, 75}}, {1, {46, 75}}, {0, {45, 74}}}},
    {30, {{1, {1, 30}}, {3, {1, 30}}, {0, {1, 30}}, {2, {1, 30}}}},
    {31, {{1, {2, 31}}, {1, {2, 31}}, {3, {2, 31}}, {2, {1, 30}}, {3, {2, 31}}}},
    {12, {{1, {1, 12}}, {3, {1, 12}}, {0, {1, 12}}, {2, {1, 12}}}},
    {0, {{1, {1, 0}}, {3, {1, 0}}, {0, {1, 0}}, {2, {1, 0}}}},
};

TEST(ListWindow, StepsAndPagesStopAtTheEnds) {
    for (const WindowCase& c : WINDOW_CASES) {
        Viewer v;
        init_viewer(v, c.n, 1);
        start_browsing(v);
        for (const auto& [op, window] : c.steps) {
            SCOPED_TRACE(std::to_string(c.n) + " profiles, " + LIST_OPS[op].name);
            // Changed is expected even when the window cannot move, as in the cases with 30, 12 or
            // 0 entries.
            EXPECT_EQ(apply(v, LIST_OPS[op].run), BrowseResult::Changed);
            EXPECT_EQ(std::pair(v.state.list_first, v.state.list_last), window);
        }
    }
}

TEST(LevelWindow, SameRulesOnceAProfileIsSelected) {
    for (const WindowCase& c : WINDOW_CASES) {
        if (c.n == 0) continue;  // a selected profile has levels to show here
        Viewer v;
        init_viewer(v, 2, c.n);
        start_browsing(v);
        for (uint32_t p = 1; p <= 2; ++p) {
            for (uint32_t l = 1; l <= c.n; ++l) {
                // Profiles lie one after another in each array: with 75 levels, profile 2 starts
                // at index 75.
                const size_t i = (p - 1) * c.n + (l - 1);
                v.dataset.levels[PRES][i] = pres_of(p, l);
                v.dataset.levels[TEMP][i] = temp_of(p, l);
                v.dataset.levels[PSAL][i] = psal_of(p, l);
            }
        }
        for (const NamedOp& op : LEVEL_OPS) {
            EXPECT_EQ(apply(v, op.run), BrowseResult::Ignored) << op.name << " with none selected";
        }
        // The data are in memory, as after a first selection.
        v.state.selected = 2;
        // Assigning selected by hand skips select_row and its file read, which would fail here
        // because the viewer has no path. The pane must then be rebuilt, or the texts would still
        // be those of no selection.
        refresh_level_pane(v);
        for (const auto& [op, window] : c.steps) {
            SCOPED_TRACE(std::to_string(c.n) + " levels, " + LEVEL_OPS[op].name);
            EXPECT_EQ(apply(v, LEVEL_OPS[op].run), BrowseResult::Changed);
            EXPECT_EQ(std::pair(v.state.level_first, v.state.level_last), window);
        }
        // Moving to another profile puts its levels back at the top.
        EXPECT_EQ(apply(v, previous_profile), BrowseResult::Changed);
        EXPECT_EQ(v.state.selected, 1);
    }
}

TEST(CaptionLine, LastThreeDigitsOfTheProfileAndTwoOfTheYear) {
    Viewer v;
    init_viewer(v, 1300, 3);
    start_browsing(v);
    for (int32_t p : {5, 1234}) {
        // Both profiles get the same platform and date, so the captions differ in the profile
        // number alone: 1234 % 1000 is 234, and 5 is filled up to 005.
        const size_t i = static_cast<size_t>(p) - 1;
        v.dataset.profiles.platform[i] = 123;
        v.dataset.profiles.year[i] = 2008;
        v.dataset.profiles.month[i] = 12;
        v.dataset.profiles.day[i] = 25;
        std::fill_n(v.dataset.levels[PRES].get() + i * 3, 3, 1.0f);
        std::fill_n(v.dataset.levels[TEMP].get() + i * 3, 3, 2.0f);
        std::fill_n(v.dataset.levels[PSAL].get() + i * 3, 3, 3.0f);
    }
    v.state.selected = 1234;
    refresh_level_pane(v);
    // 46 characters cover the caption of 25 and its newline, then the 19 blanks and theirs.
    EXPECT_EQ(v.texts.level_text.substr(0, 46),
              "234 0000123 08/12/25     \n" + std::string(19, ' ') + "\n");
    v.state.selected = 5;
    refresh_level_pane(v);
    EXPECT_EQ(v.texts.level_text.substr(0, 26), "005 0000123 08/12/25     \n");
}

// Painting fills only a line's own width, so every caption is as wide as the widest one
// can be: a 32-bit platform number with its sign and a negative year's remainder.
TEST(CaptionLine, AlwaysTheWidthOfTheWidestCaption) {
    struct Case {
        int32_t platform, year, month, day;
        const char* caption;
    };
    // Eight digits push the date one column right and leave four blanks. The fourth case fills all
    // 25 columns: 3 + 1 + 11 + 1 + 9, with -45 % 100 staying -45.
    const std::vector<Case> cases = {
        {2901234, 2004, 10, 4, "001 2901234 04/10/04     "},
        {99999999, 2004, 10, 6, "001 99999999 04/10/06    "},
        {-9999999, 1999, 1, 31, "001 -9999999 99/01/31    "},
        {INT32_MIN, -45, 0, 0, "001 -2147483648 -45/00/00"},
        {0, 0, 0, 0, "001 0000000 00/00/00     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Viewer v;
        init_viewer(v, 1, 2);
        start_browsing(v);
        v.dataset.profiles.platform[0] = c.platform;
        v.dataset.profiles.year[0] = c.year;
        v.dataset.profiles.month[0] = c.month;
        v.dataset.profiles.day[0] = c.day;
        std::fill_n(v.dataset.levels[PRES].get(), 2, 1.0f);
        std::fill_n(v.dataset.levels[TEMP].get(), 2, 2.0f);
        std::fill_n(v.dataset.levels[PSAL].get(), 2, 3.0f);
        v.state.selected = 1;
        refresh_level_pane(v);
        // Cutting at the newline keeps the trailing blanks, so the comparison covers the width as
        // well as the characters.
        EXPECT_EQ(v.texts.level_text.substr(0, v.texts.level_text.find('\n')), c.caption);
    }
}

TEST(SelectRow, EmptyRowsAndNumbersThatAreNoRow) {
    NcFixture f;
    const std::string path = write_levels_file(f, 12, 4);
    Viewer v;
    init_viewer(v, 12, 4, path);
    start_browsing(v);
    // Rows 13 to 30 exist on the page but hold no profile, which is NoSuchData; numbers outside
    // 1..PAGE_SIZE are no row at all and are Ignored.
    for (int k = 13; k <= PAGE_SIZE; ++k) {
        EXPECT_EQ(apply(v, row(k)), BrowseResult::NoSuchData) << k;
    }
    for (int k : {0, -1, PAGE_SIZE + 1}) {
        EXPECT_EQ(apply(v, row(k)), BrowseResult::Ignored) << k;
    }
    EXPECT_EQ(apply(v, row(12)), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 12);
    EXPECT_EQ(apply(v, row(13)), BrowseResult::NoSuchData);
    EXPECT_EQ(v.state.selected, 12);

    Viewer none;
    init_viewer(none, 0, 4, path);
    start_browsing(none);
    for (int k = 1; k <= PAGE_SIZE; ++k) {
        EXPECT_EQ(apply(none, row(k)), BrowseResult::NoSuchData) << k;
    }
}

TEST(SelectRow, OnlyTheFirstSelectionReadsTheFile) {
    NcFixture f;
    const std::string path = write_levels_file(f, 3, 40);
    Viewer v;
    init_viewer(v, 3, 40, path);
    start_browsing(v);
    EXPECT_EQ(apply(v, row(2)), BrowseResult::Changed);
    for (size_t p = 1; p <= 3; ++p) {  // every profile was read, not only the chosen one
        for (size_t l = 1; l <= 40; ++l) {
            const size_t i = (p - 1) * 40 + (l - 1);
            ASSERT_EQ(v.dataset.levels[TEMP][i], temp_of(p, l));
            ASSERT_EQ(v.dataset.levels[PSAL][i], psal_of(p, l));
            ASSERT_EQ(v.dataset.levels[PRES][i], pres_of(p, l));
        }
    }
    // With the file gone, a further attempt to open it would fail, so the selections below can
    // succeed only from the arrays.
    std::filesystem::remove(path);
    EXPECT_EQ(apply(v, level_page_forward), BrowseResult::Changed);
    // A full page forward would start at 31, but the last full page of 40 levels starts at 40 - 30
    // + 1 = 11.
    EXPECT_EQ(v.state.level_first, 11);
    EXPECT_EQ(apply(v, row(3)), BrowseResult::Changed);  // works from memory
    EXPECT_EQ(v.state.selected, 3);
    EXPECT_EQ(apply(v, level_page_forward), BrowseResult::Changed);
    EXPECT_EQ(apply(v, row(3)), BrowseResult::Changed);  // the same row again: back to the top
    EXPECT_EQ(v.state.level_first, 1);
}

TEST(SelectRow, FailedReadKeepsNothingSelectedAndCanBeRetried) {
    NcFixture f;
    const std::string path = write_levels_file(f, 3, 4);
    Viewer v;
    init_viewer(v, 3, 4, path);
    start_browsing(v);
    // Removed before the first selection, so that selection is the one that needs the file and
    // fails.
    std::filesystem::remove(path);
    EXPECT_EQ(apply(v, row(1)), BrowseResult::Failed);
    EXPECT_EQ(v.state.selected, 0);
    for (const NamedOp& op : LEVEL_OPS) {
        EXPECT_EQ(apply(v, op.run), BrowseResult::Ignored) << op.name;
    }
    EXPECT_EQ(apply(v, previous_profile), BrowseResult::Ignored);
    EXPECT_EQ(apply(v, next_profile), BrowseResult::Ignored);

    // Writing under the same name restores the path the viewer already holds; the retry needs no
    // new start_browsing.
    write_levels_file(f, 3, 4);
    EXPECT_EQ(apply(v, row(1)), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 1);
}

TEST(SelectRow, ArraysThatWereNeverTakenFailInsteadOfCrashing) {
    NcFixture f;
    const std::string path = write_levels_file(f, 3, 4);
    Viewer v;
    init_viewer(v, 3, 4, path);
    // The file is present and readable here, so the missing array is what makes the selection
    // fail.
    v.dataset.levels[TEMP].reset();
    start_browsing(v);
    EXPECT_EQ(apply(v, row(1)), BrowseResult::Failed);
}

TEST(PreviousNext, MoveTheSelectionNotTheListWindow) {
    NcFixture f;
    const std::string path = write_levels_file(f, 75, 40);
    Viewer v;
    init_viewer(v, 75, 40, path);
    start_browsing(v);
    EXPECT_EQ(apply(v, previous_profile), BrowseResult::Ignored);
    EXPECT_EQ(apply(v, next_profile), BrowseResult::Ignored);

    EXPECT_EQ(apply(v, list_page_forward), BrowseResult::Changed);
    // The list shows 31..60, so row 10 is profile 31 + 10 - 1 = 40.
    EXPECT_EQ(apply(v, row(10)), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 40);
    EXPECT_EQ(apply(v, list_page_back), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 40);
    // Scrolls the levels to 2..31 so that the move to profile 39 has a window to put back.
    EXPECT_EQ(apply(v, level_step_forward), BrowseResult::Changed);
    EXPECT_EQ(apply(v, previous_profile), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 39);
    EXPECT_EQ(std::pair(v.state.list_first, v.state.list_last), std::pair(1, 30));
    EXPECT_EQ(apply(v, next_profile), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 40);

    // The list is back at 1..30, so row 1 is profile 1 and there is nothing before it.
    EXPECT_EQ(apply(v, row(1)), BrowseResult::Changed);
    EXPECT_EQ(apply(v, previous_profile), BrowseResult::Ignored);
    EXPECT_EQ(apply(v, list_page_forward), BrowseResult::Changed);
    EXPECT_EQ(apply(v, list_page_forward), BrowseResult::Changed);
    // Two pages forward end at 46..75, so row 30 is profile 75, the last one.
    EXPECT_EQ(apply(v, row(30)), BrowseResult::Changed);
    EXPECT_EQ(v.state.selected, 75);
    EXPECT_EQ(apply(v, next_profile), BrowseResult::Ignored);
}

TEST(Modes, ListModeTwiceRestoresTheTextsPlotModeTouchesNone) {
    Viewer v;
    init_viewer(v, 75, 3);
    start_browsing(v);
    // Leaves the first page so that the toggle is seen to keep the window at 31..60.
    EXPECT_EQ(apply(v, list_page_forward), BrowseResult::Changed);
    const PaneTexts first = v.texts;
    EXPECT_EQ(apply(v, toggle_list_mode), BrowseResult::Changed);
    EXPECT_EQ(v.state.list_mode, ListMode::Date);
    EXPECT_EQ(std::pair(v.state.list_first, v.state.list_last), std::pair(31, 60));
    EXPECT_NE(v.texts.list_text, first.list_text);
    EXPECT_EQ(apply(v, toggle_list_mode), BrowseResult::Changed);
    EXPECT_EQ(v.state.list_mode, ListMode::Wmo);
    EXPECT_EQ(v.texts, first);

    for (PlotMode expected : {PlotMode::TsDiagram, PlotMode::Profiles}) {
        EXPECT_EQ(apply(v, toggle_plot_mode), BrowseResult::Changed);
        EXPECT_EQ(v.state.plot_mode, expected);
        EXPECT_EQ(v.texts, first);
    }
}
