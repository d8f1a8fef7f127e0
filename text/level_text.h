#pragma once
// The level table of one profile: the page with its caption and heading, and the CSV form.

#include <cstdint>
#include <span>
#include <string>

#include "base/modes.h"
#include "base/profile_data.h"

// Replaces `out` with levels first_level..last_level (1-based, inclusive; last_level =
// first_level - 1 for none) of `profile` (1-based). A page is padded to `page_size` rows.
// On a page, a value equal to one of `missing` is shown as MISSING_MARK right-aligned in
// its column, so that it reads as no number and takes no more room than one; with none
// given every value is printed as stored.
void build_level_text(const LevelArrays& levels, uint32_t n_levels, TextForm form,
                      int page_size, int profile, int first_level, int last_level,
                      std::string& out, std::span<const float> missing = {});

inline constexpr char MISSING_MARK[] = "--";

// The two lines above the rows: "%03d %07d %02d/%02d/%02d" of `profile` (1-based),
// padded to the widest caption it can give so that a shorter caption painted over a
// longer one covers it, then a line of 19 spaces.
void append_level_caption(std::string& out, const ProfileTable& table, int profile);

// The column heading that painting draws over the level pane's second line.
std::string level_heading_text();
// The same for the columns shown: the table's heading for the table's columns, else each
// column's heading over it (the table's word for TEMP and PSAL, else the name cut to its
// column).
std::string level_heading_text(const LevelColumns& columns);

// Every level of `profile` (1-based), as the saved profile file.
std::string profile_levels_csv(const ProfileData& dataset, int profile);
