#include "text/list_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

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

// Every line must end in "\n"; a text that does not is reported as one extra line "<no LF>".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back("<no LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The row line of profile r alone, in the given mode.
std::string row_line(const Row& row, int r, int mode) {
    ProfileTable t = table_of(static_cast<size_t>(r), row);
    std::string out = "left over";
    build_list_text(t, mode, 30, r, r, out);
    std::vector<std::string> lines = lines_of(out);
    size_t at = mode == LIST_CSV ? 0 : 2;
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
    const LineCase cases[] = {
        {"worked example 1", {2901234, 2008, 7, 5, 5.25f, 137.125f}, 12,
         "0012,2901234,2008/07/05, +5.250,+137.125", "012  2901234  +5.250 +137.125",
         "012 08/07/05  +5.250 +137.125"},
        {"worked example 2", {5901987, 2009, 12, 31, -33.5f, -5.75f}, 1234,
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
        EXPECT_EQ(row_line(c.row, c.r, LIST_CSV), c.csv) << c.what;
        EXPECT_EQ(row_line(c.row, c.r, LIST_WMO), c.wmo) << c.what;
        EXPECT_EQ(row_line(c.row, c.r, LIST_DATE), c.date) << c.what;
    }
}

struct PageCase {
    int mode;
    int first_row, last_row;
    size_t rows;
};

// A display page is two heading lines of 26 spaces, the rows, then lines of 29 spaces up to
// 30 row lines; the CSV form is the rows only.
TEST(ListText, LinesOfAPage) {
    const Row row{2901234, 2008, 7, 5, 5.25f, 137.125f};
    ProfileTable t = table_of(40, row);
    const PageCase cases[] = {
        {LIST_WMO, 1, 30, 30}, {LIST_DATE, 11, 40, 30}, {LIST_WMO, 34, 40, 7},
        {LIST_DATE, 34, 40, 7}, {LIST_WMO, 1, 0, 0},    {LIST_DATE, 41, 40, 0},
        {LIST_CSV, 1, 3, 3},   {LIST_CSV, 1, 0, 0},     {LIST_CSV, 1, 40, 40},
    };
    for (const PageCase& c : cases) {
        std::string out = "left over\n";
        build_list_text(t, c.mode, 30, c.first_row, c.last_row, out);
        std::vector<std::string> lines = lines_of(out);
        std::vector<std::string> expected;
        if (c.mode != LIST_CSV) expected.assign(2, std::string(26, ' '));
        for (int r = c.first_row; r <= c.last_row; ++r) expected.push_back(row_line(row, r, c.mode));
        if (c.mode != LIST_CSV) expected.resize(32, std::string(29, ' '));
        EXPECT_EQ(lines, expected) << "mode " << c.mode << " rows " << c.first_row << ".." << c.last_row;
        EXPECT_EQ(lines.size(), c.mode == LIST_CSV ? c.rows : 32u);
    }
}

TEST(ListText, CsvOfManyRowsIsWholeAndOtherModesAreEmpty) {
    ProfileTable t = table_of(9999, {2901234, 2008, 7, 5, 5.25f, 137.125f});
    std::string out;
    build_list_text(t, LIST_CSV, 30, 1, 9999, out);
    EXPECT_EQ(out.size(), 9999u * 41u);
    EXPECT_EQ(out.substr(out.size() - 41), "9999,2901234,2008/07/05, +5.250,+137.125\n");

    for (int mode : {3, -1, 100}) {
        out = "left over";
        build_list_text(t, mode, 30, 1, 10, out);
        EXPECT_EQ(out, "") << "mode " << mode;
    }
}

}  // namespace
