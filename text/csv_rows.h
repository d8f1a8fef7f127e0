#pragma once
// The CSV rows of the profile list and of a profile's levels, each row formatted once,
// straight into the output, with what a caller writes around its values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/profile_data.h"

struct CsvRowOptions {
    // Before each row, its commas included: the file and profile columns.
    std::string_view prefix;
    // With it, a value equal to it is an empty field (--fill=empty).
    std::optional<float> empty_fill;
    // Flag columns after the values, each the flag's own character: one array per column,
    // indexed as the values are (levels: one per level column, profile list: position and
    // JULD). Empty for none.
    std::span<const char* const> flags;
};

// Levels first_level..last_level (1-based, inclusive) of `profile` (1-based), each row
// the level arrays in the CSV formats of their columns (those of their rows of
// variables/variables.h, "%6.1f,%6.3f,%6.3f", unless the viewer shows others), with its
// line end.
void append_level_rows(std::string& out, const LevelArrays& levels, uint32_t n_levels, int profile,
                       int first_level, int last_level, const CsvRowOptions& options = {});

// Profile `row` (1-based), "%04d,%07d,%04d/%02d/%02d,%+7.3f,%+8.3f", without its line
// end, so that the caller may add columns of its own.
void append_list_row(std::string& out, const ProfileTable& table, int row,
                     const CsvRowOptions& options = {});

// One field of the list's profile `row` (1-based), without commas, in the list's format:
// the WMO number "%07d", the latitude "%+7.3f", the longitude "%+8.3f" (nothing for a
// fill equal to options.empty_fill). The level CSV's profile columns are these fields.
void append_platform_field(std::string& out, const ProfileTable& table, int row);
void append_latitude_field(std::string& out, const ProfileTable& table, int row, const CsvRowOptions& options = {});
void append_longitude_field(std::string& out, const ProfileTable& table, int row, const CsvRowOptions& options = {});
