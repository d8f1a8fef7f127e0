// Writes the fuzzer's seed corpus into the folder named on the command line: small
// classic files, sound and odd, made with the tests' fixture writer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "tests/nc_fixture.h"

namespace {

// Filled in by main before the tests run, since a gtest body takes no arguments of its own.
std::string g_out;

// Writes the fixture's file, then copies it under the same name into the output folder, replacing
// a seed left by an earlier run. A failed ASSERT returns from keep alone, so Write goes on to the
// next seed.
void keep(NcFixture& f, const std::string& name) {
    const std::string path = f.write(name);
    ASSERT_FALSE(path.empty()) << name;
    std::filesystem::copy_file(path, g_out + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(FuzzSeeds, Write) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    {
        NcFixture f;
        add_argo(f, {});
        keep(f, "float.nc");
    }
    {
        NcFixture f;
        add_argo(f, {.n_prof = 4, .n_levels = 5, .packed = true});
        keep(f, "packed.nc");
    }
    {
        NcFixture f;
        add_argo(f, {.n_prof = 0, .n_levels = 3});
        keep(f, "no_profiles.nc");
    }
    {
        NcFixture f;
        // Two profiles of two levels need four values in each of pres, temp and psal. The
        // longitude 1e38 still fits a float, while the juld 1e300 fits only a double.
        add_argo(f, {.n_prof = 2,
                     .n_levels = 2,
                     .juld = {nan, 1e300},
                     .latitude = {inf, -inf},
                     .longitude = {nan, 1e38},
                     .pres = {float(nan), 1e30f, -1e30f, float(inf)},
                     .temp = {99999, -999, float(-inf), 0},
                     .psal = {float(nan), 35, 99999, 36}});
        keep(f, "odd_values.nc");
    }
    {
        NcFixture f;
        add_argo(f, {.n_prof = 3, .n_levels = 2, .packed = true});
        // Takes the place of the character variable add_argo defined; 2147483647 is the largest
        // 32-bit int.
        f.var("PLATFORM_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{1, -2, 2147483647});
        f.att("TEMP", "scale_factor", NC_DOUBLE, std::vector<double>{1e300});
        // A text attribute where a number would be usual, beside a scale factor beyond a float's
        // range.
        f.att("PSAL", "add_offset", "30");
        keep(f, "int_platform_wide_atts.nc");
    }
    {
        NcFixture f;
        add_argo(f, {.n_prof = 2, .n_levels = 3});
        f.dim("N_PROF", 2, true);  // unlimited, with two records
        keep(f, "unlimited.nc");
    }
    {
        NcFixture f;
        add_argo(f, {.n_prof = 2, .n_levels = 2});
        // The dimensions are swapped; with both of length 2 the four values fit either order.
        f.var("TEMP", NC_FLOAT, {"N_LEVELS", "N_PROF"}, std::vector<float>{1, 2, 3, 4});
        f.drop_var("PSAL");
        keep(f, "transposed_no_psal.nc");
    }
    {
        // JULD in units the caller converts with udunits2, which the fuzzer then mutates.
        NcFixture f;
        add_argo(f, {.n_prof = 2, .n_levels = 2, .juld = {1577836800, 1e300}});
        f.att("JULD", "units", "seconds since 1970-01-01 00:00:00 +09:00");
        keep(f, "seconds_units.nc");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the argc check: it takes gtest's own flags out of argv, leaving the folder
    // to be counted.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 64;
    }
    g_out = argv[1];
    std::filesystem::create_directories(g_out);
    return RUN_ALL_TESTS();
}
