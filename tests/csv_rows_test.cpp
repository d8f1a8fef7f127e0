/*
 * Checks the text that append_level_rows and append_list_row add to a string, against literal rows
 * and then against the functions that build the saved files. Small hand-made arrays hold the
 * input, and a table of cases switches the prefix, the blanking of fill values and the flag
 * columns on and off. The literal rows pin the format down, so the later comparisons with
 * profile_levels_csv, build_level_text and profile_list_csv need only show that both sides give
 * the same text.
 */
#include "text/csv_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/level_text.h"
#include "text/list_text.h"

namespace {

// Marks a missing value in the test data. It prints as a number, 99999.0 or 99999.000, unless
// empty_fill is set to it.
constexpr float FILL = 99999.0f;

// Two profiles of three levels; profile 2 differs from profile 1 in every value and flag,
// so that a row read from the wrong profile or level shows.
struct Levels {
    static constexpr uint32_t N_LEVELS = 3;
    // Both profiles lie end to end in one flat array per variable: level k of profile p is at (p -
    // 1) * 3 + k - 1, so profile 2 starts at index 3 with pressure 1000.0.
    LevelArrays arrays;
    std::vector<char> pres_qc{'1', '2', '3', '4', '5', '8'};
    std::vector<char> temp_qc{'1', ' ', '9', '0', '1', '2'};
    std::vector<char> psal_qc{'4', '4', '4', '1', '3', '9'};
    Levels() {
        // In profile 1 the fill moves to another column on each level, which shows that blanking
        // works column by column; the last level of profile 2 is fill throughout and shrinks to
        // ",,".
        const float pres[] = {5.0f, FILL, 15.25f, 1000.0f, 2000.5f, FILL};
        const float temp[] = {20.125f, 19.5f, FILL, 4.0f, -1.75f, FILL};
        const float psal[] = {FILL, 35.0f, 35.125f, 34.5f, 34.75f, FILL};
        arrays.pres = std::make_unique<float[]>(6);
        arrays.temp = std::make_unique<float[]>(6);
        arrays.psal = std::make_unique<float[]>(6);
        for (size_t i = 0; i < 6; ++i) {
            arrays.pres[i] = pres[i];
            arrays.temp[i] = temp[i];
            arrays.psal[i] = psal[i];
        }
    }
};

struct LevelCase {
    const char* name;
    int profile;
    const char* prefix;
    bool empty_fill;
    bool flags;
    const char* rows;
};

TEST(CsvRows, LevelRowsWithEachOption) {
    const LevelCase cases[] = {
        {"plain", 1, "", false, false,
         "   5.0,20.125,99999.000\n99999.0,19.500,35.000\n  15.2,99999.000,35.125\n"},
        {"second profile", 2, "", false, false,
         "1000.0, 4.000,34.500\n2000.5,-1.750,34.750\n99999.0,99999.000,99999.000\n"},
        {"prefix", 2, "f.nc,2,", false, false,
         "f.nc,2,1000.0, 4.000,34.500\nf.nc,2,2000.5,-1.750,34.750\n"
         "f.nc,2,99999.0,99999.000,99999.000\n"},
        {"empty fill", 1, "", true, false, "   5.0,20.125,\n,19.500,35.000\n  15.2,,35.125\n"},
        {"every value a fill", 2, "", true, false, "1000.0, 4.000,34.500\n2000.5,-1.750,34.750\n,,\n"},
        {"flags", 2, "", false, true,
         "1000.0, 4.000,34.500,4,0,1\n2000.5,-1.750,34.750,5,1,3\n99999.0,99999.000,99999.000,8,2,9\n"},
        {"everything", 1, "3,", true, true,
         "3,   5.0,20.125,,1,1,4\n3,,19.500,35.000,2, ,4\n3,  15.2,,35.125,3,9,4\n"},
    };
    const Levels levels;
    // The order of these pointers is the order of the flag columns: level 1 of profile 2 reads
    // index 3 of each and ends in "4,0,1". A blank flag stays a blank, as in "2, ,4".
    const char* const flags[] = {levels.pres_qc.data(), levels.temp_qc.data(), levels.psal_qc.data()};
    for (const LevelCase& c : cases) {
        // Made anew for each case, so that no option carries over from the case before.
        CsvRowOptions options;
        options.prefix = c.prefix;
        if (c.empty_fill) options.empty_fill = FILL;
        if (c.flags) options.flags = flags;
        // Text already in the string must survive, since the rows are appended.
        std::string out = "kept,";
        append_level_rows(out, levels.arrays, Levels::N_LEVELS, c.profile, 1, 3, options);
        EXPECT_EQ(out, std::string("kept,") + c.rows) << c.name;
    }
}

TEST(CsvRows, LevelRowsOfARangeAndNone) {
    const Levels levels;
    std::string out;
    append_level_rows(out, levels.arrays, Levels::N_LEVELS, 2, 2, 3, {.prefix = "p,", .empty_fill = {}, .flags = {}});
    EXPECT_EQ(out, "p,2000.5,-1.750,34.750\np,99999.0,99999.000,99999.000\n");
    out.clear();
    // A first level beyond the last gives no rows, not even the prefix.
    append_level_rows(out, levels.arrays, Levels::N_LEVELS, 2, 3, 2, {.prefix = "p,", .empty_fill = {}, .flags = {}});
    EXPECT_EQ(out, "");
}

// The saved level file and the level CSV form are the row writer's rows without options.
TEST(CsvRows, SavedLevelFileIsThePlainRows) {
    Levels levels;
    ProfileData data;
    data.n_prof = 2;
    data.n_levels = Levels::N_LEVELS;
    // The arrays are moved out of levels here, so the calls below must read them from data.
    data.levels = std::move(levels.arrays);
    std::string rows;
    append_level_rows(rows, data.levels, data.n_levels, 2, 1, 3);
    EXPECT_EQ(profile_levels_csv(data, 2), rows);
    std::string csv;
    build_level_text(data.levels, data.n_levels, TextForm::Csv, 30, 2, 1, 3, csv);
    EXPECT_EQ(csv, rows);
}

ProfileTable two_profiles() {
    ProfileTable t;
    t.year = std::make_unique<int32_t[]>(2);
    t.month = std::make_unique<int32_t[]>(2);
    t.day = std::make_unique<int32_t[]>(2);
    t.platform = std::make_unique<int32_t[]>(2);
    t.latitude = std::make_unique<float[]>(2);
    t.longitude = std::make_unique<float[]>(2);
    const int32_t years[] = {2005, 2011}, months[] = {10, 11}, days[] = {29, 7}, platforms[] = {6900388, 42};
    const float latitudes[] = {60.964f, FILL}, longitudes[] = {-21.385f, FILL};
    for (size_t i = 0; i < 2; ++i) {
        t.year[i] = years[i];
        t.month[i] = months[i];
        t.day[i] = days[i];
        t.platform[i] = platforms[i];
        t.latitude[i] = latitudes[i];
        t.longitude[i] = longitudes[i];
    }
    return t;
}

// Unlike level rows, a list row has no line end. Numbers are padded to a fixed width, so platform
// 42 becomes 0000042, while a fill coordinate runs wider as +99999.000.
TEST(CsvRows, ListRowsWithEachOption) {
    const ProfileTable t = two_profiles();
    const char position_qc[] = {'1', '4'}, juld_qc[] = {' ', '9'};
    const char* const flags[] = {position_qc, juld_qc};
    struct Case {
        const char* name;
        CsvRowOptions options;
        const char* first;
        const char* second;
    } cases[] = {
        {"plain", {}, "0001,6900388,2005/10/29,+60.964, -21.385", "0002,0000042,2011/11/07,+99999.000,+99999.000"},
        {"prefix", {.prefix = "a.nc,", .empty_fill = {}, .flags = {}}, "a.nc,0001,6900388,2005/10/29,+60.964, -21.385",
         "a.nc,0002,0000042,2011/11/07,+99999.000,+99999.000"},
        {"empty fill", {.prefix = {}, .empty_fill = FILL, .flags = {}}, "0001,6900388,2005/10/29,+60.964, -21.385",
         "0002,0000042,2011/11/07,,"},
        {"flags", {.prefix = {}, .empty_fill = {}, .flags = flags}, "0001,6900388,2005/10/29,+60.964, -21.385,1, ",
         "0002,0000042,2011/11/07,+99999.000,+99999.000,4,9"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_list_row(out, t, 1, c.options);
        EXPECT_EQ(out, c.first) << c.name;
        // Without this the second row would follow the first in the same string.
        out.clear();
        append_list_row(out, t, 2, c.options);
        EXPECT_EQ(out, c.second) << c.name;
    }
}

// The saved profile list is the plain rows, each with its line end.
TEST(CsvRows, SavedListIsThePlainRows) {
    ProfileData data;
    data.n_prof = 2;
    data.profiles = two_profiles();
    std::string rows;
    for (int r = 1; r <= 2; ++r) {
        append_list_row(rows, data.profiles, r);
        rows += '\n';
    }
    EXPECT_EQ(profile_list_csv(data), rows);
}

}  // namespace
