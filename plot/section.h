#pragma once
// The section's geometry: time (or the profile number) across, pressure down, each
// profile's levels a column of cells coloured by one variable. Where no profile or no
// level is, and where a value is hidden, nothing is drawn. The plot area is sampled at
// each pixel's centre, so its cost follows the pixels, not the profiles.

#include <cstdint>
#include <optional>
#include <vector>

// A value that is data: finite, and neither Argo's fill (99999) nor the library's float
// fill, which is what a hidden value (--qc) becomes too.
bool is_section_value(double value);

// Profile `profile` (0-based) across the section: its x (days, or its number) and its
// column from `left` to `right`.
struct SectionColumn {
    uint32_t profile;
    double x, left, right;
    bool operator==(const SectionColumn&) const = default;
};

// The columns of the profiles whose x is data, in ascending x (profiles at one x keep
// their order). Each reaches halfway to its neighbours, but at most the typical spacing
// to either side, so a long gap in time stays blank; the first and the last reach as far
// out as in. The typical spacing is a float's own: the median gap between the x of its
// own profiles (`group`, the platform of each, or null for one float), the largest of the
// floats' where a file holds several. With no gap at all (one x), half a unit each side.
std::vector<SectionColumn> section_columns(const double* x, uint32_t n_prof, const int32_t* group = nullptr);

// One level's cell: from `top` to `bottom` dbar, and its value.
struct SectionCell {
    double top, bottom, value;
    bool operator==(const SectionCell&) const = default;
};
// The half height of a profile's only level, in dbar.
inline constexpr double SECTION_LONE_LEVEL_DBAR = 5.0;

// One profile's cells, from its levels whose pressure is data, by ascending pressure: each
// from halfway to the level above to halfway to the one below, the top and bottom ones as
// far out as in. A level whose value is not data keeps its place, and no cell.
std::vector<SectionCell> section_cells(const double* pressure, const double* values, uint32_t n_levels);

// The file's arrays, profile p's level l at p * n_levels + l. Each of pressure and values
// is doubles, or where those are null floats (the viewer's level arrays, never widened).
struct SectionValues {
    uint32_t n_prof = 0, n_levels = 0;
    const double* pressure = nullptr;
    const double* values = nullptr;
    const float* pressure_floats = nullptr;
    const float* values_floats = nullptr;
};

struct SectionRanges {
    double deepest;         // the deepest pressure of a value drawn
    double least, most;     // the values drawn
};
// Over the columns' profiles, the levels with both a pressure and a value; std::nullopt
// when there is none, a section without data.
std::optional<SectionRanges> section_ranges(const SectionValues& data, const std::vector<SectionColumn>& columns);

// What the plot area shows: x from x_min to x_max across `width` pixels, pressure from
// p_top down to p_bottom over `height`, and the colours from v_min (viridis' low end) to
// v_max.
struct SectionView {
    int width = 0, height = 0;
    double x_min = 0, x_max = 1, p_top = 0, p_bottom = 1, v_min = 0, v_max = 1;
};
// Cairo's ARGB32 words, row by row: opaque colours where a cell is, SECTION_BLANK (clear)
// elsewhere.
inline constexpr uint32_t SECTION_BLANK = 0;
std::vector<uint32_t> section_pixels(const SectionValues& data, const std::vector<SectionColumn>& columns,
                                     const SectionView& view);
// The ARGB32 word of a value's colour.
uint32_t section_colour(double value, double v_min, double v_max);
