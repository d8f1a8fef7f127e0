/*
 * Checks the text built from level arrays, both as a page of 20-character lines and as CSV, and
 * the heading over the page's columns. The row tests fill small PRES, TEMP and PSAL arrays, hand
 * them to build_level_text or profile_levels_csv and compare the lines with the expected ones. The
 * heading tests compare whole CP932 strings, and the last one also puts other variables' formats
 * beside the arrays. No state is shared between tests; each makes its own arrays.
 */
#include "text/level_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/test_text.h"

namespace {

struct Level {
    float pres, temp, psal;
};

struct Arrays {
    uint32_t n_prof, n_levels;
    LevelArrays levels;
};

// n_prof x n_levels, every level holding `fill`.
Arrays arrays_of(uint32_t n_prof, uint32_t n_levels, const Level& fill) {
    Arrays a{n_prof, n_levels, {}};
    // The cast comes before the product, so the count is formed in size_t and not in 32 bits.
    size_t n = static_cast<size_t>(n_prof) * n_levels;
    a.levels[PRES] = std::make_unique<float[]>(n);
    a.levels[TEMP] = std::make_unique<float[]>(n);
    a.levels[PSAL] = std::make_unique<float[]>(n);
    for (size_t i = 0; i < n; ++i) {
        a.levels[PRES][i] = fill.pres;
        a.levels[TEMP][i] = fill.temp;
        a.levels[PSAL][i] = fill.psal;
    }
    return a;
}

// Takes the flat index into the arrays, not a profile and a level, and checks no bound: the caller
// keeps it below n_prof * n_levels.
void set(Arrays& a, size_t index, const Level& level) {
    a.levels[PRES][index] = level.pres;
    a.levels[TEMP][index] = level.temp;
    a.levels[PSAL][index] = level.psal;
}

std::string first_line(const Arrays& a, TextForm form) {
    // Starts with text in it, so a build that appended to `out` or left it alone would show in the
    // first line.
    std::string out = "left over";
    // The numbers are the page's line count, the profile, and the first and last level; the last
    // three count from 1.
    build_level_text(a.levels, a.n_levels, form, 30, 1, 1, 1, out);
    std::vector<std::string> lines = lines_of(out);
    // An empty result gives a word that no case expects, instead of a read past the end of the
    // vector.
    return lines.empty() ? "<missing>" : lines[0];
}

struct LineCase {
    Level level;
    const char* display;
    const char* csv;
};

TEST(LevelText, RowLinesOfBothForms) {
    // A page row is cut at 20 characters: 99999.0 and 99999.000 take 7 and 9, which with two
    // spaces leaves 2 for the third value, hence "99". CSV rows are not cut. Exact halves go to
    // the even digit: 0.25 prints 0.2, 0.75 prints 0.8 and 0.0625 prints 0.062. Negative zero
    // keeps its sign.
    const LineCase cases[] = {
        {{10.5f, 25.125f, 34.5f}, "  10.5 25.125 34.500", "  10.5,25.125,34.500"},
        {{1500.0f, -1.75f, 34.875f}, "1500.0 -1.750 34.875", "1500.0,-1.750,34.875"},
        {{99999.0f, 99999.0f, 99999.0f}, "99999.0 99999.000 99", "99999.0,99999.000,99999.000"},
        {{10000.5f, 2.5f, 34.25f}, "10000.5  2.500 34.25", "10000.5, 2.500,34.250"},
        {{5.0f, -10.25f, 34.25f}, "   5.0 -10.250 34.25", "   5.0,-10.250,34.250"},
        {{0.25f, 0.75f, -0.0f}, "   0.2  0.750 -0.000", "   0.2, 0.750,-0.000"},
        {{0.75f, -0.0001f, 0.0625f}, "   0.8 -0.000  0.062", "   0.8,-0.000, 0.062"},
    };
    for (const LineCase& c : cases) {
        Arrays a = arrays_of(1, 1, c.level);
        EXPECT_EQ(first_line(a, TextForm::Page), c.display) << c.csv;
        EXPECT_EQ(first_line(a, TextForm::Csv), c.csv) << c.csv;
    }
}

// Under --adjusted or --qc a fill is a hidden or missing value: "--" at the right of its
// column, so that the line keeps its 20 characters and no other value is cut. The CSV
// form keeps every value as stored.
TEST(LevelText, MarkedFillsKeepTheirColumnsOnAPage) {
    constexpr float M = 99999.0f, LIBRARY_FILL = 9.9692099683868690e+36f, NaN = __builtin_nanf("");
    const float fills[] = {M, LIBRARY_FILL};
    // A null csv states no literal; such a row is still compared with the unmarked CSV. In the
    // first row "--" stands in a column of 6, so the line is 6 + 1 + 6 + 1 + 6 = 20 characters.
    // 99998.99 prints as 99999.0 yet is no fill: the mark goes by the stored value, not by its
    // printed form.
    const LineCase cases[] = {
        {{5.0f, M, 35.147f}, "   5.0     -- 35.147", "   5.0,99999.000,35.147"},
        {{5.0f, 12.345f, M}, "   5.0 12.345     --", "   5.0,12.345,99999.000"},
        {{M, 12.345f, 35.147f}, "    -- 12.345 35.147", "99999.0,12.345,35.147"},
        {{M, M, M}, "    --     --     --", "99999.0,99999.000,99999.000"},
        {{5.0f, M, M}, "   5.0     --     --", "   5.0,99999.000,99999.000"},
        {{LIBRARY_FILL, 2.5f, 35.147f}, "    --  2.500 35.147", nullptr},
        {{1500.0f, -1.75f, LIBRARY_FILL}, "1500.0 -1.750     --", nullptr},
        // Values that are no fill are as without the marks.
        {{10.5f, 25.125f, 34.5f}, "  10.5 25.125 34.500", "  10.5,25.125,34.500"},
        {{99998.99f, 0.0f, 34.0f}, "99999.0  0.000 34.00", "99999.0, 0.000,34.000"},
        {{NaN, -0.0f, 34.0f}, "   nan -0.000 34.000", "   nan,-0.000,34.000"},
        {{10000.5f, 2.5f, 34.25f}, "10000.5  2.500 34.25", "10000.5, 2.500,34.250"},
    };
    for (const LineCase& c : cases) {
        Arrays a = arrays_of(1, 1, c.level);
        std::string page, csv, plain_csv;
        build_level_text(a.levels, a.n_levels, TextForm::Page, 30, 1, 1, 1, page, fills);
        build_level_text(a.levels, a.n_levels, TextForm::Csv, 30, 1, 1, 1, csv, fills);
        // Built without the fill list, to show that passing the list changes nothing in the CSV
        // form.
        build_level_text(a.levels, a.n_levels, TextForm::Csv, 30, 1, 1, 1, plain_csv);
        EXPECT_EQ(lines_of(page).at(0), c.display) << c.display;
        EXPECT_EQ(csv, plain_csv) << c.display;
        if (c.csv != nullptr) {
            EXPECT_EQ(csv, std::string(c.csv) + "\n") << c.display;
        }
    }
}

TEST(LevelText, DisplayPageIsAlwaysThirtyLinesAndCsvHasOneLinePerLevel) {
    Arrays a = arrays_of(2, 40, {10.5f, 25.125f, 34.5f});
    const std::string row = "  10.5 25.125 34.500";
    const std::string blank(20, ' ');
    // first..last is inclusive, and last = first - 1 is an empty range: 1..0 and 41..40 give a
    // page of blanks, and 1..0 gives CSV no line.
    struct Case {
        TextForm form;
        int first, last;
        size_t rows;
    } cases[] = {{TextForm::Page, 1, 10, 10}, {TextForm::Page, 11, 40, 30},
                 {TextForm::Page, 1, 0, 0},   {TextForm::Page, 41, 40, 0},
                 {TextForm::Csv, 1, 3, 3},    {TextForm::Csv, 1, 40, 40},
                 {TextForm::Csv, 1, 0, 0}};
    for (const Case& c : cases) {
        const bool csv = c.form == TextForm::Csv;
        std::string out = "left over\n";
        build_level_text(a.levels, a.n_levels, c.form, 30, 2, c.first, c.last, out);
        std::vector<std::string> expected(c.rows, csv ? "  10.5,25.125,34.500" : row);
        // A short page is filled up with blank lines: levels 1 to 10 give 10 rows and 20 blanks.
        if (!csv) expected.resize(30, blank);
        EXPECT_EQ(lines_of(out), expected) << csv << " " << c.first << ".." << c.last;
    }
}

// Profile p, level l at (p - 1) * n_levels + (l - 1): profile 2 of a 5-level file reads
// indices 5 to 9 and nothing else.
TEST(LevelText, ReadsTheChosenProfilesLevels) {
    // -1 in all other places makes a read outside the chosen profile visible. Index 5 is (2 - 1) *
    // 5 + 0, level 1 of profile 2, and index 9 is its level 5.
    Arrays a = arrays_of(3, 5, {-1.0f, -1.0f, -1.0f});
    for (size_t i = 5; i <= 9; ++i) set(a, i, {float(i), float(i) + 0.5f, float(i) + 0.25f});
    ProfileData dataset;
    dataset.n_prof = a.n_prof;
    dataset.n_levels = a.n_levels;
    dataset.levels = std::move(a.levels);
    EXPECT_EQ(profile_levels_csv(dataset, 2),
              "   5.0, 5.500, 5.250\n   6.0, 6.500, 6.250\n   7.0, 7.500, 7.250\n"
              "   8.0, 8.500, 8.250\n   9.0, 9.500, 9.250\n");
}

TEST(LevelHeading, OverTheSecondLineOfThePane) {
    EXPECT_EQ(level_heading_text(), as_cp932("\n圧力   水温   塩分  "));
}

// Other variables in the TEMP and PSAL places: their headings over their columns (the
// table's words for TEMP and PSAL wherever they stand, else the name cut to the column),
// and their rows in their own pane and CSV formats.
TEST(LevelHeading, ShownVariablesHeadTheirColumns) {
    struct Row {
        const char *temp_place, *psal_place, *heading;
    } rows[] = {
        {"TEMP", "PSAL", "\n圧力   水温   塩分  "},
        {"DOXY", "CHLA", "\n圧力   DOXY   CHLA  "},
        {"PSAL", "TEMP", "\n圧力   塩分   水温  "},
        {"TEMP", "BBP700", "\n圧力   水温   BBP700"},
        {"DOWN_IRRADIANCE380", "X", "\n圧力   DOWN_I X     "},
    };
    for (const Row& row : rows) {
        // Starting from the table's columns leaves PRES as it is; the loop replaces the other two.
        LevelColumns columns = table_level_columns();
        for (auto [place, name] : {std::pair{TEMP, row.temp_place}, std::pair{PSAL, row.psal_place}}) {
            const NamedVariable v = describe_named_variable(name);
            columns[place] = {v.name, v.pane, v.csv};
        }
        EXPECT_EQ(level_heading_text(columns), as_cp932(row.heading)) << row.temp_place << "," << row.psal_place;
    }
    Arrays a = arrays_of(1, 1, {12.5f, 212.345f, 0.0123456f});
    // The formats travel with the arrays in a.levels. {6, 2} gives the pane 212.35 in 6 characters
    // with 2 decimals; {0, 3} gives the CSV 212.345 without padding. The fitted format brings
    // 0.0123456 down to the 6 characters 0.0123, while the shortest format keeps its digits.
    a.levels.columns[TEMP] = {"DOXY", {6, 2}, {0, 3}};
    a.levels.columns[PSAL] = {"XVAR", FITTED_PANE_FORMAT, SHORTEST_FORMAT};
    EXPECT_EQ(first_line(a, TextForm::Page), "  12.5 212.35 0.0123");
    EXPECT_EQ(first_line(a, TextForm::Csv), "  12.5,212.345,0.0123456");
}

}  // namespace
