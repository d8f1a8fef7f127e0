#pragma once
// The profile list: the WMO-number and date display pages, and the CSV form.

#include <string>

#include "core/dataset.h"

enum ListMode : int { LIST_CSV = 0, LIST_WMO = 1, LIST_DATE = 2 };

// Replaces `out` with rows first_row..last_row (1-based, inclusive; last_row =
// first_row - 1 for none). Any other mode leaves `out` empty.
void build_list_text(const ProfileTable& table, int mode, int page_size, int first_row,
                     int last_row, std::string& out);
