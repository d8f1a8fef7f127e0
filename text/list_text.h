#pragma once
// The profile list: the WMO-number and date pages, their heading, and the CSV form.

#include <string>

#include "base/modes.h"
#include "base/profile_data.h"

// Replaces `out` with rows first_row..last_row (1-based, inclusive; last_row =
// first_row - 1 for none). A page shows the columns of `mode`, after two blank heading
// lines, padded to `page_size` rows; a page of any other mode is left empty. The CSV
// form ignores `mode` and `page_size`.
void build_list_text(const ProfileTable& table, TextForm form, ListMode mode, int page_size,
                     int first_row, int last_row, std::string& out);

// The prompt and the column heading that painting draws over the list page's first lines.
std::string list_heading_text(ListMode mode);

// Every profile of the file, as the saved profile list.
std::string profile_list_csv(const ProfileData& dataset);
