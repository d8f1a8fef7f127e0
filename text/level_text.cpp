#include "text/level_text.h"

#include <cstddef>

#include "text/number_format.h"

namespace {

constexpr size_t DISPLAY_CUT = 20;
constexpr size_t CSV_CUT = 255;
constexpr size_t BLANK_SPACES = 20;
constexpr size_t NOMINAL_LINE = 21;

}  // namespace

void build_level_text(const LevelArrays& levels, uint32_t n_levels, int page_size, bool csv_form,
                      int profile, int first_level, int last_level, std::string& out) {
    out.clear();
    const int rows = last_level >= first_level ? last_level - first_level + 1 : 0;
    const size_t lines = static_cast<size_t>(!csv_form && page_size > rows ? page_size : rows);
    out.reserve(lines * NOMINAL_LINE + 64);
    const size_t cut = csv_form ? CSV_CUT : DISPLAY_CUT;
    const char separator = csv_form ? ',' : ' ';
    const size_t base = (static_cast<size_t>(profile) - 1) * n_levels;

    for (int l = first_level; l <= last_level; ++l) {
        const size_t index = base + (static_cast<size_t>(l) - 1);
        const size_t start = out.size();
        append_fixed(out, levels.pres[index], 6, 1, false);
        out.push_back(separator);
        append_fixed(out, levels.temp[index], 6, 3, false);
        out.push_back(separator);
        append_fixed(out, levels.psal[index], 6, 3, false);
        if (out.size() - start > cut) out.resize(start + cut);
        out.push_back('\n');
    }

    if (!csv_form) {
        for (int k = rows; k < page_size; ++k) {
            out.append(BLANK_SPACES, ' ');
            out.push_back('\n');
        }
    }
}
