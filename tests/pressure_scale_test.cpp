/*
 * Checks how the bottom of the pressure axis is chosen: the smallest whole thousand of dbar that
 * holds the deepest pressure that counts. The first tests call pressure_max_holding on bare arrays
 * and resolve_pressure_max on a ProfileData built by hand; the later ones write a netCDF file with
 * NcFixture and take it through the viewer's own steps. Those steps have an order: load_dataset,
 * then read_quality_at_load where flags are to count, start_browsing, and the first successful
 * select_row, which settles the bottom and clears pressure_auto. From then on ViewOptions carries
 * the number, and later selections leave it alone.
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
#include "core/quality_view.h"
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

// A whole thousand holds itself, so 1000 gives 1000, while the next float above it already gives
// 2000. Fills, NaN and both infinities are passed over, and with nothing left, or only negative
// pressures, the result is still 1000, not 0. Past the deepest axis the result stops at
// MOST_PRESSURE_MAX, even for the largest float, whose thousand would not fit an int32_t.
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
    // The count is 5 here, so the null pointer has to be noticed by itself and not through an
    // empty length.
    EXPECT_EQ(pressure_max_holding(nullptr, 5), DEFAULT_PRESSURE_MAX);
}

// With the flags beside them, only pressures flagged good (or kept by --qc) count.
TEST(PressureMaxHolding, OnlyPressuresWhoseFlagIsKeptCount) {
    // The three depths fall in different thousands, so the bottom tells which one was the deepest
    // to count: 1000 for 10, 2000 for 1500 and 7000 for 6534.6.
    const std::vector<float> pres = {10, 1500, 6534.6f};
    struct Row {
        // One character for each pressure, in the same order.
        const char* flags;
        // A set of bits in which bit n keeps the flag digit n: 1u << 4 keeps only '4', so "114"
        // then counts 6534.6 alone and gives 7000. A blank or a letter is not kept by
        // ARGO_GOOD_FLAGS either.
        QcFlagSet kept;
        int32_t bottom;
    } rows[] = {
        {"111", ARGO_GOOD_FLAGS, 7000}, {"114", ARGO_GOOD_FLAGS, 2000}, {"113", ARGO_GOOD_FLAGS, 2000},
        {"110", ARGO_GOOD_FLAGS, 2000}, {"116", ARGO_GOOD_FLAGS, 2000}, {"117", ARGO_GOOD_FLAGS, 2000},
        {"119", ARGO_GOOD_FLAGS, 2000}, {"11 ", ARGO_GOOD_FLAGS, 2000}, {"11x", ARGO_GOOD_FLAGS, 2000},
        {"112", ARGO_GOOD_FLAGS, 7000}, {"115", ARGO_GOOD_FLAGS, 7000}, {"118", ARGO_GOOD_FLAGS, 7000},
        {"144", ARGO_GOOD_FLAGS, 1000}, {"444", ARGO_GOOD_FLAGS, 1000},
        {"114", 1u << 4, 7000}, {"141", 1u << 1, 7000}, {"112", 1u << 1, 2000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pressure_max_holding(pres.data(), pres.size(), row.flags, row.kept), row.bottom) << row.flags;
    EXPECT_EQ(pressure_max_holding(pres.data(), pres.size()), 7000) << "no flags: every pressure";
}

// Two profiles of two levels in one flat array, profile after profile. The argument lands in index
// 3, the last level of the last profile; a search that stopped sooner would see 30 at most and
// answer 1000.
ProfileData deep_data(float deepest) {
    ProfileData d;
    d.n_prof = 2;
    d.n_levels = 2;
    d.levels[PRES] = std::make_unique<float[]>(4);
    d.levels[PRES][0] = 10, d.levels[PRES][1] = 20, d.levels[PRES][2] = 30, d.levels[PRES][3] = deepest;
    return d;
}

TEST(ResolvePressureMax, DecidesOnlyWithAutoAndOnlyOnce) {
    ViewOptions given;
    given.pressure_max = 1500;
    // 2012 would ask for 3000, so an unchanged 1500 shows that the data is not consulted while
    // pressure_auto is off.
    resolve_pressure_max(given, deep_data(2012));
    EXPECT_EQ(given.pressure_max, 1500);
    EXPECT_FALSE(given.pressure_auto);

    ViewOptions chosen;
    chosen.pressure_auto = true;
    resolve_pressure_max(chosen, deep_data(2012));  // the last level of the last profile
    EXPECT_EQ(chosen.pressure_max, 3000);
    EXPECT_FALSE(chosen.pressure_auto);
    // The call before cleared pressure_auto, which is what makes this one do nothing; decided
    // afresh, the bottom would be 9000.
    resolve_pressure_max(chosen, deep_data(9000));
    EXPECT_EQ(chosen.pressure_max, 3000);

    ViewOptions unread;  // arrays never taken: nothing to decide from
    unread.pressure_auto = true;
    // Set to something other than the default, so that the check below can tell a default written
    // by the call from a value merely left in place.
    unread.pressure_max = 4000;
    ProfileData none = deep_data(2012);
    // Only the array goes: n_prof and n_levels still say 2 by 2, so the counts alone do not show
    // that there is nothing to read.
    none.levels[PRES].reset();
    resolve_pressure_max(unread, none);
    EXPECT_EQ(unread.pressure_max, DEFAULT_PRESSURE_MAX);
}

// Three profiles of four levels; the first is shallow, so the deepest level is one the
// first selection does not show.
std::vector<float> three_profiles(std::vector<float> second, std::vector<float> third) {
    // Each argument has to bring four values, as the profiles are simply joined end to end and a
    // shorter one would shift the levels of those after it.
    std::vector<float> pres = {5, 100, 300, 500};
    pres.insert(pres.end(), second.begin(), second.end());
    pres.insert(pres.end(), third.begin(), third.end());
    return pres;
}

struct FileCase {
    const char* what = "";
    std::vector<float> pres = {};
    bool packed = false;
    bool without_fill_attribute = false;
    NcFormat format = NcFormat::Classic;
    // Automatic unless a case says otherwise; a case that gives its own options has to set
    // pressure_auto again to keep it.
    ViewOptions options = {.pressure_auto = true};
    int32_t bottom = 0;
};

// Where both pressure_max and pressure_auto are set, the automatic choice wins: 5000 gives way to
// 1000, since the deepest pressure there is the 500 of the first profile. With pressure_max alone,
// 1500 stays although the file reaches 2012.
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
    if (c.without_fill_attribute) f.var("PRES", NC_FLOAT, {"N_PROF", "N_LEVELS"}, c.pres);
    // The name is the same for every case, so a second call on one fixture writes to the path of
    // the first. The test of the failed read depends on this to bring its file back.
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
        // Has to come before the first select_row, the call that settles the bottom.
        v.options = c.options;
        ASSERT_EQ(select_row(v, 1), BrowseResult::Changed);
        EXPECT_EQ(v.options.pressure_max, c.bottom);
        EXPECT_FALSE(v.options.pressure_auto);

        // Another profile, even one deeper than the scale, is drawn on the same one.
        v.dataset.levels[PRES][v.dataset.n_levels * 2 + 1] = 12000;
        // The 12000 written above sits at index 4 * 2 + 1 = 9, the second level of the third
        // profile. Were the bottom worked out again by one of these three selections, it would
        // become 12000.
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
    // Loading has succeeded by now, yet the selection below fails without the file: the levels are
    // read only when a row is first selected.
    std::filesystem::remove(path);
    EXPECT_EQ(select_row(v, 1), BrowseResult::Failed);
    EXPECT_TRUE(v.options.pressure_auto);
    EXPECT_EQ(v.options.pressure_max, DEFAULT_PRESSURE_MAX);

    // Back under the same path, so the same viewer can try again without loading anew. This works
    // only because the failed attempt left pressure_auto set; the 2012 in the file then gives
    // 3000.
    write_file(f, deep);
    EXPECT_EQ(select_row(v, 1), BrowseResult::Changed);
    EXPECT_EQ(v.options.pressure_max, 3000);
    EXPECT_FALSE(v.options.pressure_auto);
    release_dataset(v.dataset);
}

namespace {

// Two profiles of three levels whose deepest good pressure is 1900; profile 2's last
// level is 6534.6 dbar, raw and adjusted.
struct FlaggedFile {
    const char* what;
    std::string pres_qc;           // "" for a file without PRES_QC
    std::string pres_adjusted_qc;  // "" for a file without PRES_ADJUSTED_QC
    ViewOptions options;
    int32_t bottom;
    NcFormat format = NcFormat::Classic;
    // One character for each profile. The second one holds the deep level, so its mode decides
    // whether the raw or the adjusted flag of that level counts.
    std::string data_mode = "RD";
};

std::string write_flagged(NcFixture& f, const FlaggedFile& c) {
    ArgoContents contents{.n_prof = 2, .n_levels = 3, .pres = {5, 1000, 1900, 10, 1500, 6534.6f}};
    add_argo(f, contents);
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, c.data_mode);
    // The adjusted pressures differ a little from the raw ones but fall in the same thousands
    // (1500.5 in 2000, 6534.1 in 7000), so a change of bottom between cases comes from the flags
    // and not from the values.
    for (const char* name : {"PRES_ADJUSTED", "TEMP_ADJUSTED", "PSAL_ADJUSTED"})
        f.var(name, NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{5, 1000, 1900, 10.5f, 1500.5f, 6534.1f});
    // All good, so that the pressure flags alone make the difference.
    for (const char* name : {"TEMP_QC", "PSAL_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("111111"));
    if (!c.pres_qc.empty()) f.var("PRES_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, c.pres_qc);
    if (!c.pres_adjusted_qc.empty()) f.var("PRES_ADJUSTED_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, c.pres_adjusted_qc);
    return f.write("flagged.nc", c.format);
}

// The viewer's loading with the options, then the first selection: the bottom chosen,
// or -1 when the file was refused.
int32_t bottom_chosen(const std::string& path, const ViewOptions& options, bool& flags_let_go) {
    Viewer v;
    std::string summary;
    if (load_dataset(v.dataset, path, summary) != LoadResult::Loaded) return -1;
    v.options = options;
    int32_t bottom = -1;
    // The flags have to be read after loading and before the first selection, which uses them to
    // choose the bottom. A status other than 0 is a refusal and leaves the result at -1.
    if (read_quality_at_load(v.dataset, v.options, v.quality).status == 0) {
        start_browsing(v);
        // A failed selection, or an axis still undecided after it, gives -1 as well.
        if (select_row(v, 1) == BrowseResult::Changed && !v.options.pressure_auto) bottom = v.options.pressure_max;
    }
    flags_let_go = v.quality == nullptr;
    release_dataset(v.dataset);
    return bottom;
}

}  // namespace

// One pressure of 6534.6 dbar flagged bad must not take the axis to 7000 dbar: the flags
// beside the values shown decide, the adjusted ones where adjusted values are shown.
TEST(AutoPressureMax, CountsOnlyPressuresFlaggedGood) {
    const ViewOptions automatic{.pressure_auto = true};
    const ViewOptions adjusted{.adjusted = true, .pressure_auto = true};
    // Each flag string has three characters for each profile, and the last belongs to the 6534.6
    // level. When it counts the bottom is 7000, otherwise the 1900 of the first profile gives
    // 2000. With adjusted values both flag variables are needed: if either is absent every
    // pressure counts, even where the other one says 4.
    const FlaggedFile cases[] = {
        {"one deep PRES flagged 4", "111114", "111111", automatic, 2000},
        {"flagged 4, netCDF-4", "111114", "111111", automatic, 2000, NcFormat::Netcdf4},
        {"flagged 3", "111113", "111111", automatic, 2000},
        {"flagged 0, no QC", "111110", "111111", automatic, 2000},
        {"flagged 9, missing", "111119", "111111", automatic, 2000},
        {"a blank flag", "11111 ", "111111", automatic, 2000},
        {"flagged 8, estimated", "111118", "111111", automatic, 7000},
        {"flagged 5, changed", "111115", "111111", automatic, 7000},
        {"flagged 1", "111111", "444444", automatic, 7000},
        {"no PRES_QC: every pressure", "", "", automatic, 7000},
        {"no PRES_QC, netCDF-4", "", "", automatic, 7000, NcFormat::Netcdf4},
        // Profile 2 is in mode D: with --adjusted its adjusted flags decide.
        {"adjusted: the adjusted flag is 4", "111111", "111114", adjusted, 2000},
        {"adjusted: the raw flag 4 is not beside the value", "111114", "111111", adjusted, 7000},
        {"adjusted, netCDF-4", "111111", "111114", adjusted, 2000, NcFormat::Netcdf4},
        {"adjusted, profile 2 in mode R: its raw flags", "111114", "111111", adjusted, 2000, NcFormat::Classic, "DR"},
        {"adjusted, no PRES_ADJUSTED_QC: every pressure", "111114", "", adjusted, 7000},
        {"adjusted, no PRES_QC: every pressure", "", "111114", adjusted, 7000},
        // With --qc the values shown are those of its flags, and the axis holds them.
        {"qc good hides the deep one", "111114", "111111",
         {.qc_kept = ARGO_GOOD_FLAGS, .pressure_auto = true}, 2000},
        {"qc 1,4 shows it", "111114", "111111",
         {.qc_kept = 1u << 1 | 1u << 4, .pressure_auto = true}, 7000},
        {"qc 1 hides a 2", "111112", "111111", {.qc_kept = 1u << 1, .pressure_auto = true}, 2000},
    };
    for (const FlaggedFile& c : cases) {
        NcFixture f;
        const std::string path = write_flagged(f, c);
        // Starts false because bottom_chosen returns without setting it when the file does not
        // load; the check below then fails too.
        bool let_go = false;
        EXPECT_EQ(bottom_chosen(path, c.options, let_go), c.bottom) << c.what;
        EXPECT_TRUE(let_go) << c.what << ": the flags are kept no longer than the first selection";
    }
}

// Flags are read for the axis only when it is automatic; a file whose PRES_QC is not a
// flag variable is refused then, as with --qc.
TEST(AutoPressureMax, FlagsAreReadOnlyForTheAutomaticAxis) {
    NcFixture f;
    // The flags are there to be read, with a 4 on the deepest level, so a null quality below means
    // they were left alone. The expected bottom of 0 is not looked at.
    const std::string path = write_flagged(f, {"", "111114", "", {}, 0});
    for (const ViewOptions& options : {ViewOptions{}, ViewOptions{.pressure_max = 3000}}) {
        Viewer v;
        std::string summary;
        ASSERT_EQ(load_dataset(v.dataset, path, summary), LoadResult::Loaded);
        v.options = options;
        EXPECT_EQ(read_quality_at_load(v.dataset, v.options, v.quality).status, 0);
        EXPECT_EQ(v.quality, nullptr);
        release_dataset(v.dataset);
    }
    // The same flags as whole numbers instead of characters, written to a second file.
    f.var("PRES_QC", NC_INT, {"N_PROF", "N_LEVELS"}, std::vector<int>{1, 1, 1, 1, 1, 4});
    const std::string damaged = f.write("damaged.nc");
    bool let_go = false;
    EXPECT_EQ(bottom_chosen(damaged, {.pressure_auto = true}, let_go), -1);
    // Without the automatic axis the same file opens and keeps the default bottom, as its PRES_QC
    // is never looked at.
    EXPECT_EQ(bottom_chosen(damaged, {}, let_go), DEFAULT_PRESSURE_MAX);
}
