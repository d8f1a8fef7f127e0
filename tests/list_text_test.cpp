/*
 * Checks the profile list as CSV, as a page by platform number and as a page by date. Single rows
 * are compared with literal texts through row_line, which then supplies the expected rows when
 * whole pages are checked. Rows count from 1, and a range whose last row lies before its first is
 * empty. Further tests cover the CSV of a file with 9999 profiles, modes outside the list's two,
 * and the headings, whose widths must match the rows.
 */
#include "text/list_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_text.h"

namespace {

// The braced values in the cases depend on this order: platform, date, position.
struct Row {
    int32_t platform;
    int32_t year, month, day;
    float latitude, longitude;
};

// A table of n profiles; every profile holds `row`.
ProfileTable table_of(size_t n, const Row& row) {
    ProfileTable t;
    t.year = std::make_unique<int32_t[]>(n);
    t.month = std::make_unique<int32_t[]>(n);
    t.day = std::make_unique<int32_t[]>(n);
    t.platform = std::make_unique<int32_t[]>(n);
    t.latitude = std::make_unique<float[]>(n);
    t.longitude = std::make_unique<float[]>(n);
    for (size_t i = 0; i < n; ++i) {
        t.year[i] = row.year;
        t.month[i] = row.month;
        t.day[i] = row.day;
        t.platform[i] = row.platform;
        t.latitude[i] = row.latitude;
        t.longitude[i] = row.longitude;
    }
    return t;
}

// The three texts the list is built as.
struct Form {
    TextForm form;
    ListMode mode;
    const char* name;
};
// A CSV row holds both the platform number and the date; a mode is given because the call takes
// one in either form.
const Form CSV{TextForm::Csv, ListMode::Wmo, "CSV"};
const Form WMO_PAGE{TextForm::Page, ListMode::Wmo, "WMO page"};
const Form DATE_PAGE{TextForm::Page, ListMode::Date, "date page"};

// The row line of profile r alone, in the given form.
std::string row_line(const Row& row, int r, const Form& form) {
    // A table of r profiles is the smallest that contains row r, so row r is also its last one.
    ProfileTable t = table_of(static_cast<size_t>(r), row);
    std::string out = "left over";
    build_list_text(t, form.form, form.mode, 30, r, r, out);
    std::vector<std::string> lines = lines_of(out);
    // A page opens with two heading lines, so its first row is at index 2; CSV has no heading.
    size_t at = form.form == TextForm::Csv ? 0 : 2;
    return lines.size() > at ? lines[at] : "<missing>";
}

struct LineCase {
    const char* what;
    Row row;
    int r;
    const char* csv;
    const char* wmo;
    const char* date;
};

TEST(ListText, RowLinesOfEachMode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Page rows end at 29 characters and show the row number modulo 1000 and the year modulo 100:
    // 1234 becomes 234 and 2000 becomes 00. CSV shows both in full and is not cut. An eight-digit
    // platform pushes the WMO row one column too far, so +139.250 loses its last digit there,
    // while the date row, which has no platform, keeps it. A year of -1 has the remainder -1, not
    // 99.
    const LineCase cases[] = {
        {"north-east position, row padded to 0012 and 012",
         {2901234, 2008, 7, 5, 5.25f, 137.125f}, 12,
         "0012,2901234,2008/07/05, +5.250,+137.125", "012  2901234  +5.250 +137.125",
         "012 08/07/05  +5.250 +137.125"},
        {"south-west position, row 1234 shown as 234 on a page",
         {5901987, 2009, 12, 31, -33.5f, -5.75f}, 1234,
         "1234,5901987,2009/12/31,-33.500,  -5.750", "234  5901987 -33.500   -5.750",
         "234 09/12/31 -33.500   -5.750"},
        {"index 1000", {2901234, 2008, 7, 5, 5.25f, 137.125f}, 1000,
         "1000,2901234,2008/07/05, +5.250,+137.125", "000  2901234  +5.250 +137.125",
         "000 08/07/05  +5.250 +137.125"},
        {"index 9999", {2901234, 2008, 7, 5, 5.25f, 137.125f}, 9999,
         "9999,2901234,2008/07/05, +5.250,+137.125", "999  2901234  +5.250 +137.125",
         "999 08/07/05  +5.250 +137.125"},
        {"year 1999", {2901234, 1999, 1, 2, 5.25f, 137.125f}, 1,
         "0001,2901234,1999/01/02, +5.250,+137.125", "001  2901234  +5.250 +137.125",
         "001 99/01/02  +5.250 +137.125"},
        {"year 2000", {2901234, 2000, 1, 2, 5.25f, 137.125f}, 1,
         "0001,2901234,2000/01/02, +5.250,+137.125", "001  2901234  +5.250 +137.125",
         "001 00/01/02  +5.250 +137.125"},
        {"eight-digit platform", {12345678, 2010, 3, 4, 35.5f, 139.25f}, 5,
         "0005,12345678,2010/03/04,+35.500,+139.250", "005  12345678 +35.500 +139.25",
         "005 10/03/04 +35.500 +139.250"},
        {"missing position 99999", {1234567, 2010, 3, 4, 99999.0f, 99999.0f}, 1,
         "0001,1234567,2010/03/04,+99999.000,+99999.000", "001  1234567 +99999.000 +9999",
         "001 10/03/04 +99999.000 +9999"},
        {"tiny negative and zero", {1234567, 2010, 3, 4, -0.0001f, 0.0f}, 1,
         "0001,1234567,2010/03/04, -0.000,  +0.000", "001  1234567  -0.000   +0.000",
         "001 10/03/04  -0.000   +0.000"},
        {"not a number", {1234567, 2010, 3, 4, nan, -nan}, 1,
         "0001,1234567,2010/03/04,   +nan,    -nan", "001  1234567    +nan     -nan",
         "001 10/03/04    +nan     -nan"},
        {"negative year keeps C's signed remainder", {1234567, -1, 3, 4, 1.0f, 2.0f}, 1,
         "0001,1234567,-001/03/04, +1.000,  +2.000", "001  1234567  +1.000   +2.000",
         "001 -1/03/04  +1.000   +2.000"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(row_line(c.row, c.r, CSV), c.csv) << c.what;
        EXPECT_EQ(row_line(c.row, c.r, WMO_PAGE), c.wmo) << c.what;
        EXPECT_EQ(row_line(c.row, c.r, DATE_PAGE), c.date) << c.what;
    }
}

// rows is compared for CSV alone; a page has 32 lines whatever its range.
struct PageCase {
    Form form;
    int first_row, last_row;
    size_t rows;
};

// A display page is two heading lines of 26 spaces, the rows, then lines of 29 spaces up to
// 30 row lines; the CSV form is the rows only.
TEST(ListText, LinesOfAPage) {
    const Row row{2901234, 2008, 7, 5, 5.25f, 137.125f};
    ProfileTable t = table_of(40, row);
    const PageCase cases[] = {
        {WMO_PAGE, 1, 30, 30},  {DATE_PAGE, 11, 40, 30}, {WMO_PAGE, 34, 40, 7},
        {DATE_PAGE, 34, 40, 7}, {WMO_PAGE, 1, 0, 0},     {DATE_PAGE, 41, 40, 0},
        {CSV, 1, 3, 3},         {CSV, 1, 0, 0},          {CSV, 1, 40, 40},
    };
    for (const PageCase& c : cases) {
        std::string out = "left over\n";
        build_list_text(t, c.form.form, c.form.mode, 30, c.first_row, c.last_row, out);
        std::vector<std::string> lines = lines_of(out);
        std::vector<std::string> expected;
        const bool page = c.form.form == TextForm::Page;
        if (page) expected.assign(2, std::string(26, ' '));
        // A row must look the same inside a page as on its own. The range 41 to 40 adds nothing.
        for (int r = c.first_row; r <= c.last_row; ++r) expected.push_back(row_line(row, r, c.form));
        // 2 heading lines and 30 row lines make 32; a full page is already that long and gets no
        // padding.
        if (page) expected.resize(32, std::string(29, ' '));
        EXPECT_EQ(lines, expected) << c.form.name << " rows " << c.first_row << ".." << c.last_row;
        EXPECT_EQ(lines.size(), page ? 32u : c.rows);
    }
}

TEST(ListText, CsvOfTheWholeFileAndPagesOfNoModeAreEmpty) {
    ProfileData dataset;
    dataset.n_prof = 9999;
    dataset.profiles = table_of(9999, {2901234, 2008, 7, 5, 5.25f, 137.125f});
    const std::string csv = profile_list_csv(dataset);
    // A row has 40 characters and a newline, which makes 409959 bytes for the whole file. 9999 is
    // the last row number that fits the four digits and keeps the rows equally long.
    EXPECT_EQ(csv.size(), 9999u * 41u);
    EXPECT_EQ(csv.substr(0, 41), "0001,2901234,2008/07/05, +5.250,+137.125\n");
    EXPECT_EQ(csv.substr(csv.size() - 41), "9999,2901234,2008/07/05, +5.250,+137.125\n");

    // None of these numbers is a list mode. The output still has to be emptied, or the text of an
    // earlier call would remain in it.
    for (int mode : {0, 3, -1, 100}) {
        std::string out = "left over";
        build_list_text(dataset.profiles, TextForm::Page, static_cast<ListMode>(mode), 30, 1, 10,
                        out);
        EXPECT_EQ(out, "") << "mode " << mode;
    }
}

TEST(ListHeading, PromptAndTheHeadingOfEachMode) {
    EXPECT_EQ(list_heading_text(ListMode::Wmo),
              as_cp932("プロファイルを選んでください\n     WMO番号 緯度    経度    "));
    EXPECT_EQ(list_heading_text(ListMode::Date),
              as_cp932("プロファイルを選んでください\n    年月日   緯度    経度    "));
    // The heading covers the 29 columns of a row exactly.
    const size_t prompt = as_cp932("プロファイルを選んでください\n").size();
    // The sizes are CP932 bytes, where a kanji takes two and covers two columns: the WMO heading
    // has 5 + 3 + 4 + 1 + 4 + 4 + 4 + 4 = 29.
    EXPECT_EQ(list_heading_text(ListMode::Wmo).size() - prompt, 29u);
    EXPECT_EQ(list_heading_text(ListMode::Date).size() - prompt, 29u);
}

}  // namespace
