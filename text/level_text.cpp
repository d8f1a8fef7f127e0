#include "text/level_text.h"

#include <cstddef>
#include <string_view>

#include "text/csv_rows.h"
#include "variables/variables.h"
#include "text/number_format.h"
#include "text/texts.h"

namespace {

constexpr size_t DISPLAY_CUT = 20;
constexpr size_t BLANK_SPACES = 20;
constexpr size_t NOMINAL_LINE = 21;

constexpr const char* SPACER_LINE = "                   ";  // 19 spaces
// The widest caption "%03d %07d %02d/%02d/%02d" can give: a platform number read as an
// integer may take 11 characters with its sign, a negative year's remainder 3. Painting
// fills only a line's own width, so a shorter caption must still cover a longer one.
constexpr size_t CAPTION_WIDTH = 3 + 1 + 11 + 1 + 3 + 1 + 2 + 1 + 2;
void append_value(std::string& out, float value, const NumberFormat& format, std::span<const float> missing) {
    for (float fill : missing) {
        if (value == fill) {
            out.append(static_cast<size_t>(format.width) - (sizeof MISSING_MARK - 1), ' ');
            out += MISSING_MARK;
            return;
        }
    }
    append_formatted(out, value, format, FormatUse::Pane);
}

}  // namespace

void build_level_text(const LevelArrays& levels, uint32_t n_levels, TextForm form,
                      int page_size, int profile, int first_level, int last_level,
                      std::string& out, std::span<const float> missing) {
    out.clear();
    const int rows = last_level >= first_level ? last_level - first_level + 1 : 0;
    if (form == TextForm::Csv) {
        out.reserve(static_cast<size_t>(rows) * NOMINAL_LINE + 64);
        append_level_rows(out, levels, n_levels, profile, first_level, last_level);
        return;
    }
    const size_t lines = static_cast<size_t>(page_size > rows ? page_size : rows);
    out.reserve(lines * NOMINAL_LINE + 64);
    const size_t base = (static_cast<size_t>(profile) - 1) * n_levels;

    for (int l = first_level; l <= last_level; ++l) {
        const size_t index = base + (static_cast<size_t>(l) - 1);
        const size_t start = out.size();
        for (size_t k = 0; k < LEVEL_VARIABLE_COUNT; ++k) {
            if (k > 0) out.push_back(' ');
            append_value(out, levels[k][index], levels.columns[k].pane, missing);
        }
        if (out.size() - start > DISPLAY_CUT) out.resize(start + DISPLAY_CUT);
        out.push_back('\n');
    }

    for (int k = rows; k < page_size; ++k) {
        out.append(BLANK_SPACES, ' ');
        out.push_back('\n');
    }
}

void append_level_caption(std::string& out, const ProfileTable& table, int profile) {
    const size_t start = out.size();
    const size_t i = static_cast<size_t>(profile) - 1;
    append_zero_padded(out, profile % 1000, 3);
    out += ' ';
    append_zero_padded(out, table.platform[i], 7);
    out += ' ';
    append_short_date(out, table.year[i], table.month[i], table.day[i]);
    // A usual caption has 3 + 1 + 7 + 1 + 8 = 20 characters and gets 5 spaces to reach 25.
    if (out.size() - start < CAPTION_WIDTH) out.append(CAPTION_WIDTH - (out.size() - start), ' ');
    out += '\n';
    out += SPACER_LINE;
    out += '\n';
}

std::string level_heading_text() {
    std::string heading = "\n";
    heading += LEVEL_HEADING;
    return heading;
}

namespace {

// A column's heading: the table's words for temperature and salinity, else the variable's
// name, cut to the column. CP932's double-byte characters take two columns each.
std::string column_heading(const LevelColumn& column) {
    if (column.name == LEVEL_VARIABLES[TEMP].name) return TEMP_HEADING;
    if (column.name == LEVEL_VARIABLES[PSAL].name) return PSAL_HEADING;
    const size_t width = column.pane.width > 0 ? static_cast<size_t>(column.pane.width) : 0;
    return column.name.substr(0, width);
}

void append_padded_heading(std::string& out, const std::string& heading, size_t width) {
    out += heading;
    if (heading.size() < width) out.append(width - heading.size(), ' ');
}

}  // namespace

std::string level_heading_text(const LevelColumns& columns) {
    const bool as_table = columns[TEMP].name == LEVEL_VARIABLES[TEMP].name &&
                          columns[PSAL].name == LEVEL_VARIABLES[PSAL].name;
    if (as_table) return level_heading_text();
    // Each heading starts over its column, as the table's do: PRES's and a space, then the others.
    std::string heading = "\n";
    heading += PRES_HEADING;
    const size_t pres_width = static_cast<size_t>(columns[PRES].pane.width) + 1;
    heading.append(pres_width - std::string_view(PRES_HEADING).size(), ' ');
    append_padded_heading(heading, column_heading(columns[TEMP]), static_cast<size_t>(columns[TEMP].pane.width) + 1);
    append_padded_heading(heading, column_heading(columns[PSAL]), static_cast<size_t>(columns[PSAL].pane.width));
    return heading;
}

std::string profile_levels_csv(const ProfileData& dataset, int profile) {
    std::string csv;
    build_level_text(dataset.levels, dataset.n_levels, TextForm::Csv, 0, profile, 1,
                     static_cast<int>(dataset.n_levels), csv);
    return csv;
}
