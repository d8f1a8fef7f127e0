/*
 * Checks how the bottom of the pressure axis is chosen, first on bare arrays, then on a
 * ProfileData built by hand, and last through a Viewer that reads files written for each case. In
 * the viewer tests the order matters: load, start browsing, set the options, then select, because
 * the first successful selection settles an automatic scale. Later selections must keep that
 * value, and a failed one must leave the question open.
 */
#include "core/pressure_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "core/browse.h"
#include "core/dataset.h"
#include "tests/nc_fixture.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float FILL = MISSING_VALUE;

struct HoldingCase {
    const char* what;
    std::vector<float> pres;
    int32_t bottom;
};

// The deepest usable pressure is rounded up to a whole thousand, with 1000 as the least result and
// MOST_PRESSURE_MAX as the greatest. So 1999 gives 2000, exactly 2000 stays 2000, and 2012 gives
// 3000. Fills and values that are not finite do not count: {FILL, 1500, FILL} gives 2000, and an
// array of nothing else gives 1000 like an empty one.
const HoldingCase HOLDING_CASES[] = {
    {"no levels", {}, 1000},
    {"shallow", {5, 300, 999.5f}, 1000},
    {"exactly 1000", {1000}, 1000},
    {"just deeper than 1000", {std::nextafter(1000.0f, INF)}, 2000},
    {"1999", {10, 1999}, 2000},
    {"exactly 2000", {2000, 10}, 2000},
    {"2012", {2012}, 3000},
    {"deepest in the middle", {10, 5000.5f, 20}, 6000},
    {"fills deeper than the rest", {FILL, 1500, FILL}, 2000},
    {"the library's default fill", {NC_FILL_FLOAT, 800}, 1000},
    {"not finite", {NaN, -NaN, INF, -INF, 300}, 1000},
    {"only fills", {FILL, NC_FILL_FLOAT, NaN}, 1000},
    {"above the surface", {-50, -3000}, 1000},
    {"just inside the deepest axis", {19000.5f}, 20000},
    {"the deepest axis", {20000}, 20000},
    {"deeper than any axis", {25000}, MOST_PRESSURE_MAX},
    {"near a fill but none", {99998.99f}, MOST_PRESSURE_MAX},
    {"the largest float", {std::numeric_limits<float>::max()}, MOST_PRESSURE_MAX},
};

TEST(PressureMaxHolding, SmallestThousandHoldingTheDeepestPressureThatIsNoFill) {
    for (const HoldingCase& c : HOLDING_CASES) {
        EXPECT_EQ(pressure_max_holding(c.pres.data(), c.pres.size()), c.bottom) << c.what;
    }
    // Without an array the count of 5 must not lead to a read.
    EXPECT_EQ(pressure_max_holding(nullptr, 5), DEFAULT_PRESSURE_MAX);
}

// The levels lie profile after profile in one array: 10 and 20, then 30 and the given value. The
// deepest is thus the last of the 2 * 2 elements, which a scan of the first profile alone would
// miss.
ProfileData deep_data(float deepest) {
    ProfileData d;
    d.n_prof = 2;
    d.n_levels = 2;
    d.levels.pres = std::make_unique<float[]>(4);
    d.levels.pres[0] = 10, d.levels.pres[1] = 20, d.levels.pres[2] = 30, d.levels.pres[3] = deepest;
    return d;
}

TEST(ResolvePressureMax, DecidesOnlyWithAutoAndOnlyOnce) {
    ViewOptions given;
    given.pressure_max = 1500;
    // 2012 does not fit on an axis of 1500, yet without the flag the given value stands.
    resolve_pressure_max(given, deep_data(2012));
    EXPECT_EQ(given.pressure_max, 1500);
    EXPECT_FALSE(given.pressure_auto);

    ViewOptions chosen;
    chosen.pressure_auto = true;
    resolve_pressure_max(chosen, deep_data(2012));  // the last level of the last profile
    EXPECT_EQ(chosen.pressure_max, 3000);
    EXPECT_FALSE(chosen.pressure_auto);
    // The call before cleared the flag, so 9000 no longer counts and the 3000 found for 2012
    // stays.
    resolve_pressure_max(chosen, deep_data(9000));
    EXPECT_EQ(chosen.pressure_max, 3000);

    ViewOptions unread;  // arrays never taken: nothing to decide from
    unread.pressure_auto = true;
    // A value set beforehand, so that falling back to the default has something to overwrite.
    unread.pressure_max = 4000;
    ProfileData none = deep_data(2012);
    none.levels.pres.reset();
    resolve_pressure_max(unread, none);
    EXPECT_EQ(unread.pressure_max, DEFAULT_PRESSURE_MAX);
}

// Three profiles of four levels; the first is shallow, so the deepest level is one the
// first selection does not show.
std::vector<float> three_profiles(std::vector<float> second, std::vector<float> third) {
    // Both arguments must hold four values: the result is read as 3 rows of 4, and a shorter one
    // would shift the levels of the profiles after it.
    std::vector<float> pres = {5, 100, 300, 500};
    pres.insert(pres.end(), second.begin(), second.end());
    pres.insert(pres.end(), third.begin(), third.end());
    return pres;
}

// The defaults describe a classic, unpacked file viewed with an automatic scale, so a case names
// just what differs.
struct FileCase {
    const char* what = "";
    std::vector<float> pres = {};
    bool packed = false;
    bool without_fill_attribute = false;
    NcFormat format = NcFormat::Classic;
    ViewOptions options = {.pressure_auto = true};
    int32_t bottom = 0;
};

// The first profile ends at 500, which alone would give 1000. A larger automatic result therefore
// shows that profiles other than the selected one were looked at.
std::vector<FileCase> file_cases() {
    return {
        {.what = "2012 in the second profile",
         .pres = three_profiles({10, 800, 1500, 2012}, {5, 50, 60, 70}),
         .bottom = 3000},
        {.what = "1999", .pres = three_profiles({10, 800, 1500, 1999}, {5, 50, 60, 70}), .bottom = 2000},
        {.what = "exactly 2000", .pres = three_profiles({10, 800, 2000, 1999}, {5, 50, 60, 70}), .bottom = 2000},
        {.what = "fills below the deepest level",
         .pres = three_profiles({10, 800, 1500, FILL}, {FILL, FILL, FILL, FILL}),
         .bottom = 2000},
        {.what = "packed, fills below",
         .pres = three_profiles({10, 800, 2012, FILL}, {FILL, FILL, FILL, FILL}),
         .packed = true,
         .bottom = 3000},
        {.what = "the library's fill, no _FillValue",
         .pres = three_profiles({10, 800, 1500, NC_FILL_FLOAT}, {NC_FILL_FLOAT, 5, 6, 7}),
         .without_fill_attribute = true,
         .bottom = 2000},
        {.what = "netCDF-4, read by the reader",
         .pres = three_profiles({10, 800, 4100, FILL}, {5, 50, 60, 70}),
         .format = NcFormat::Netcdf4,
         .bottom = 5000},
        {.what = "shallow after a given bottom",
         .pres = three_profiles({10, 20, 30, 40}, {5, 50, 60, 70}),
         .options = {.pressure_max = 5000, .pressure_auto = true},
         .bottom = 1000},
        {.what = "a given bottom stays",
         .pres = three_profiles({10, 800, 1500, 2012}, {5, 50, 60, 70}),
         .options = {.pressure_max = 1500},
         .bottom = 1500},
    };
}

std::string write_file(NcFixture& f, const FileCase& c) {
    ArgoContents contents;
    contents.pres = c.pres;
    contents.packed = c.packed;
    add_argo(f, contents);
    // Gives PRES again, after add_argo, without a fill attribute, so the missing levels are marked
    // by the library's default fill alone.
    if (c.without_fill_attribute) f.var("PRES", NC_FLOAT, {"N_PROF", "N_LEVELS"}, c.pres);
    return f.write("auto.nc", c.format);
}

}  // namespace

TEST(AutoPressureMax, DecidedAtTheFirstSelectionFromEveryProfileAndKept) {
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.what);
        NcFixture f;
        const std::string path = write_file(f, c);
        Viewer v;
        std::string summary;
        ASSERT_EQ(load_dataset(v.dataset, path, summary), LoadResult::Loaded);
        start_browsing(v);
        v.options = c.options;
        ASSERT_EQ(select_row(v, 1), BrowseResult::Changed);
        EXPECT_EQ(v.options.pressure_max, c.bottom);
        EXPECT_FALSE(v.options.pressure_auto);

        // Another profile, even one deeper than the scale, is drawn on the same one.
        v.dataset.levels.pres[v.dataset.n_levels * 2 + 1] = 12000;
        // The rows go 1, 2, 3 and back to 2. The 12000 now in the third profile would call for a
        // bottom of 12000 if the scale were decided again.
        EXPECT_EQ(next_profile(v), BrowseResult::Changed);
        EXPECT_EQ(select_row(v, 3), BrowseResult::Changed);
        EXPECT_EQ(previous_profile(v), BrowseResult::Changed);
        EXPECT_EQ(v.options.pressure_max, c.bottom);
        release_dataset(v.dataset);
    }
}

TEST(AutoPressureMax, AFailedFirstReadLeavesItUndecided) {
    NcFixture f;
    FileCase deep{.pres = three_profiles({10, 800, 1500, 2012}, {5, 50, 60, 70})};
    const std::string path = write_file(f, deep);
    Viewer v;
    std::string summary;
    ASSERT_EQ(load_dataset(v.dataset, path, summary), LoadResult::Loaded);
    start_browsing(v);
    v.options.pressure_auto = true;
    // The load has succeeded, but the levels are read at the first selection, so removing the file
    // in between makes that selection fail.
    std::filesystem::remove(path);
    EXPECT_EQ(select_row(v, 1), BrowseResult::Failed);
    EXPECT_TRUE(v.options.pressure_auto);
    EXPECT_EQ(v.options.pressure_max, DEFAULT_PRESSURE_MAX);

    // The same path is filled again and the flag is still on, so this second attempt decides: 2012
    // gives 3000.
    write_file(f, deep);
    EXPECT_EQ(select_row(v, 1), BrowseResult::Changed);
    EXPECT_EQ(v.options.pressure_max, 3000);
    EXPECT_FALSE(v.options.pressure_auto);
    release_dataset(v.dataset);
}
