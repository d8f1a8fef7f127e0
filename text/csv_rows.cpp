/*
 * Formats level rows and profile list rows by appending to a string the caller owns. Both kinds
 * are built in the same order: prefix, values, cut, then flag columns. The cut is measured from
 * the end of the prefix, so neither prefix nor flags count towards it or are lost to it. Row,
 * profile and level numbers start at 1 and are lowered by one to index the arrays.
 */
#include "text/csv_rows.h"

#include <array>
#include <cstddef>

#include "text/number_format.h"

namespace {

// No row's values reach this; a row is cut to it all the same, as the saved files always were.
constexpr size_t CSV_CUT = 255;

// The match is exact, and without a fill set no value is treated as empty.
bool is_empty_fill(const CsvRowOptions& options, float value) {
    return options.empty_fill && value == *options.empty_fill;
}

void cut_row(std::string& out, size_t start) {
    if (out.size() - start > CSV_CUT) out.resize(start + CSV_CUT);
}

// Each array must reach as far as index, since its character is read unchecked.
void append_flags(std::string& out, const CsvRowOptions& options, size_t index) {
    for (const char* flags : options.flags) {
        out.push_back(',');
        out.push_back(flags[index]);
    }
}

}  // namespace

void append_level_rows(std::string& out, const LevelArrays& levels, uint32_t n_levels, int profile,
                       int first_level, int last_level, const CsvRowOptions& options) {
    // Levels lie profile after profile: with n_levels 70, profile 2 starts at 70 and its level 3
    // is index 72. Profile 0 would wrap round.
    const size_t base = (static_cast<size_t>(profile) - 1) * n_levels;
    std::array<const float*, LEVEL_VARIABLE_COUNT> columns;
    for (size_t k = 0; k < columns.size(); ++k) columns[k] = levels[k].get();

    // A last_level below first_level appends nothing.
    for (int l = first_level; l <= last_level; ++l) {
        const size_t index = base + (static_cast<size_t>(l) - 1);
        out.append(options.prefix);
        const size_t start = out.size();
        for (size_t k = 0; k < columns.size(); ++k) {
            if (k > 0) out.push_back(',');
            const float value = columns[k][index];
            // Only the value is left out; its comma is already written, so later columns keep
            // their places.
            if (!is_empty_fill(options, value)) append_formatted(out, value, levels.columns[k].csv, FormatUse::Csv);
        }
        cut_row(out, start);
        append_flags(out, options, index);
        out.push_back('\n');
    }
}

void append_list_row(std::string& out, const ProfileTable& t, int row, const CsvRowOptions& options) {
    const size_t i = static_cast<size_t>(row) - 1;
    out.append(options.prefix);
    const size_t start = out.size();
    append_zero_padded(out, row, 4);
    out.push_back(',');
    append_platform_field(out, t, row);
    out.push_back(',');
    append_zero_padded(out, t.year[i], 4);
    out.push_back('/');
    append_zero_padded(out, t.month[i], 2);
    out.push_back('/');
    append_zero_padded(out, t.day[i], 2);
    out.push_back(',');
    append_latitude_field(out, t, row, options);
    out.push_back(',');
    append_longitude_field(out, t, row, options);
    cut_row(out, start);
    append_flags(out, options, i);
}

void append_platform_field(std::string& out, const ProfileTable& t, int row) {
    append_zero_padded(out, t.platform[static_cast<size_t>(row) - 1], 7);
}

void append_latitude_field(std::string& out, const ProfileTable& t, int row, const CsvRowOptions& options) {
    const float value = t.latitude[static_cast<size_t>(row) - 1];
    // Seven characters hold a sign, two digits, the point and three decimals, as in -12.345;
    // longitude takes eight for its third digit.
    if (!is_empty_fill(options, value)) append_fixed(out, value, 7, 3, true);
}

void append_longitude_field(std::string& out, const ProfileTable& t, int row, const CsvRowOptions& options) {
    const float value = t.longitude[static_cast<size_t>(row) - 1];
    if (!is_empty_fill(options, value)) append_fixed(out, value, 8, 3, true);
}
