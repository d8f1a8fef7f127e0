#include "text/level_text.h"

#include <cstddef>

#include "text/csv_rows.h"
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
constexpr int COLUMN_WIDTH = 6;

void append_value(std::string& out, float value, int decimals, std::span<const float> missing) {
    for (float fill : missing) {
        if (value == fill) {
            out.append(COLUMN_WIDTH - (sizeof MISSING_MARK - 1), ' ');
            out += MISSING_MARK;
            return;
        }
    }
    append_fixed(out, value, COLUMN_WIDTH, decimals, false);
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
        for (size_t k = 0; k < LEVEL_COLUMNS.size(); ++k) {
            if (k > 0) out.push_back(' ');
            append_value(out, (levels.*LEVEL_COLUMNS[k].values)[index], LEVEL_COLUMNS[k].decimals, missing);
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

std::string profile_levels_csv(const ProfileData& dataset, int profile) {
    std::string csv;
    build_level_text(dataset.levels, dataset.n_levels, TextForm::Csv, 0, profile, 1,
                     static_cast<int>(dataset.n_levels), csv);
    return csv;
}
