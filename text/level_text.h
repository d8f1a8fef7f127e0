#pragma once
// The level table of one profile: the display page and the CSV form.

#include <cstdint>
#include <string>

#include "core/dataset.h"

// Replaces `out` with levels first_level..last_level (1-based, inclusive; last_level =
// first_level - 1 for none) of `profile` (1-based).
void build_level_text(const LevelArrays& levels, uint32_t n_levels, int page_size, bool csv_form,
                      int profile, int first_level, int last_level, std::string& out);
