/*
 * Turns the profile table into list text, either a fixed-size page for the screen or CSV rows for
 * saving. One row loop serves both forms: a page row is put together in character columns and cut
 * to the page width, while a CSV row is left to append_list_row. The page's heading text is built
 * apart from its rows and shares no state with them.
 */
#include "text/list_text.h"

#include <cstddef>

#include "text/csv_rows.h"
#include "text/number_format.h"
#include "text/texts.h"

namespace {

// Both row layouts fill exactly this when each number fits its field: 3+2+7+1+7+1+8 by platform,
// 3+1+8+1+7+1+8 by date.
constexpr size_t DISPLAY_CUT = 29;
constexpr size_t HEADING_SPACES = 26;  // painting draws the pane heading over these two lines
constexpr size_t BLANK_SPACES = 29;
constexpr size_t NOMINAL_CSV_LINE = 41;

// "<separator>%+7.3f<separator>%+8.3f": latitude and longitude, the end of every row.
void append_position(std::string& out, const ProfileTable& t, size_t i, char separator) {
    out.push_back(separator);
    append_fixed(out, t.latitude[i], 7, 3, true);
    out.push_back(separator);
    append_fixed(out, t.longitude[i], 8, 3, true);
}

// "%03d  %07d %+7.3f %+8.3f"
void append_wmo_row(std::string& out, const ProfileTable& t, int r, size_t i) {
    // The remainder holds the row number to three digits, so row 1234 shows as 234 and the later
    // columns stay in place.
    append_zero_padded(out, r % 1000, 3);
    out.append("  ");
    append_zero_padded(out, t.platform[i], 7);
    append_position(out, t, i, ' ');
}

// "%03d %02d/%02d/%02d %+7.3f %+8.3f"
void append_date_row(std::string& out, const ProfileTable& t, int r, size_t i) {
    append_zero_padded(out, r % 1000, 3);
    out.push_back(' ');
    append_short_date(out, t.year[i], t.month[i], t.day[i]);
    append_position(out, t, i, ' ');
}

}  // namespace

void build_list_text(const ProfileTable& table, TextForm form, ListMode mode, int page_size,
                     int first_row, int last_row, std::string& out) {
    out.clear();
    const bool display = form == TextForm::Page;
    if (display && mode != ListMode::Wmo && mode != ListMode::Date) return;
    const int rows = last_row >= first_row ? last_row - first_row + 1 : 0;

    if (display) {
        size_t lines = static_cast<size_t>(rows > page_size ? rows : page_size);
        out.reserve(2 * (HEADING_SPACES + 1) + lines * (BLANK_SPACES + 1));
        for (int k = 0; k < 2; ++k) {
            out.append(HEADING_SPACES, ' ');
            out.push_back('\n');
        }
    } else {
        out.reserve(static_cast<size_t>(rows) * NOMINAL_CSV_LINE + 64);
    }

    for (int r = first_row; r <= last_row; ++r) {
        const size_t index = static_cast<size_t>(r) - 1;
        const size_t start = out.size();
        if (!display) {
            append_list_row(out, table, r);
        } else {
            if (mode == ListMode::Wmo) append_wmo_row(out, table, r, index);
            else append_date_row(out, table, r, index);
            // An eight-digit platform number makes 30 characters, and the longitude then loses its
            // last decimal. The cut comes before the newline, which must survive it.
            if (out.size() - start > DISPLAY_CUT) out.resize(start + DISPLAY_CUT);
        }
        out.push_back('\n');
    }

    if (display) {
        for (int k = rows; k < page_size; ++k) {
            out.append(BLANK_SPACES, ' ');
            out.push_back('\n');
        }
    }
}

std::string list_heading_text(ListMode mode) {
    std::string heading = LIST_PROMPT;
    heading += '\n';
    heading += mode == ListMode::Date ? DATE_LIST_HEADING : WMO_LIST_HEADING;
    return heading;
}

// With n_prof 0 the last row is 0, the loop does not run and the result is empty.
std::string profile_list_csv(const ProfileData& dataset) {
    std::string csv;
    build_list_text(dataset.profiles, TextForm::Csv, ListMode::Wmo, 0, 1,
                    static_cast<int>(dataset.n_prof), csv);
    return csv;
}
