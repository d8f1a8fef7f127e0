/*
 * Checks the reader that fills a caller's arrays with the date, platform number and position of
 * each profile. Headers owns those arrays, filled beforehand with a marker and one element longer
 * than the reader is told, so a test can see both what was written and what was left alone. Files
 * come from NcFixture, either as add_argo defines them or with one variable replaced or dropped,
 * and the result is 0 for success and 1 for refusal.
 */
#include "argo/header_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/nc_fixture.h"

namespace {

// Exact in int32_t, float and double alike, so one comparison serves all four arrays, and
// different from the values the tests store.
constexpr int32_t UNTOUCHED = -777;

// The four header arrays, sized for n profiles, plus one guard element each that no read
// may reach.
struct Headers {
    explicit Headers(size_t n)
        : n(n), juld(n + 1, UNTOUCHED), platform(n + 1, UNTOUCHED), latitude(n + 1, UNTOUCHED),
          longitude(n + 1, UNTOUCHED) {}
    // Passes n, not the arrays' real length of n + 1, so a write to the last element is an overrun
    // that the tests can see.
    int read(const std::string& path) {
        return read_profile_headers(path.c_str(), static_cast<uint32_t>(n), juld.data(), units, platform.data(),
                                    latitude.data(), longitude.data());
    }
    // Looks from the given index up to and including the guard at n. Starting at 0 asks that
    // nothing was written, starting at n that only the guard was spared.
    bool untouched(size_t from) const {
        for (size_t i = from; i <= n; ++i)
            if (juld[i] != UNTOUCHED || platform[i] != UNTOUCHED || latitude[i] != UNTOUCHED ||
                longitude[i] != UNTOUCHED)
                return false;
        return true;
    }
    size_t n;
    std::vector<double> juld;
    JuldUnits units;
    std::vector<int32_t> platform;
    std::vector<float> latitude, longitude;
};

}  // namespace

TEST(HeaderReader, PlatformFieldsGiveTheirWmoNumbers) {
    // A sign counts only directly before a digit, so "- 12" gives 0, and digits end at the first
    // other character, so "12AB34" gives 12. The literal after \x85 is split because a hex escape
    // would otherwise take in the digits that follow.
    struct Case {
        std::string field;  // 8 characters, then bytes that must not be read
        int32_t expected;
    } cases[] = {
        {"2900123 ", 2900123},
        {" 5901234", 5901234},
        {std::string("5901234\0", 8), 5901234},
        {"+1234567", 1234567},
        {"-12     ", -12},
        {"- 12    ", 0},
        {"12AB34  ", 12},
        {"5901234599", 59012345},
        {"        ", 0},
        {std::string(8, '\0'), 0},
        {"\t\n\v\f\r 42", 42},
        {"\x85" "1234567", 0},  // bytes from 0x80 up are no white space
        {"+-12    ", 0},
        {"       7", 7},
    };
    // The parser gets a bare pointer without a length, so each field must hold at least 8 bytes;
    // of "5901234599" it uses the first 8.
    for (const Case& c : cases) EXPECT_EQ(parse_platform_number(c.field.data()), c.expected) << c.field;
}

// JULD as stored, with its units for the caller to convert.
TEST(HeaderReader, ReadsJuldPlatformsAndPositionsOfEveryProfile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ArgoContents contents;
    contents.n_prof = 4;
    contents.juld = {0.0, 18262.75, -0.5, nan};
    contents.platform = {"6901234", " 5901234", "-12", ""};
    contents.latitude = {-30.123456789, 99999.0, 0.0, 90.0};
    contents.longitude = {150.5, -180.0, 1e-3, 359.9};
    // The same contents in both file formats must give the same arrays.
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        NcFixture f;
        Headers h(4);
        ASSERT_EQ(h.read(write_argo(f, "headers.nc", contents, format)), 0);
        // NaN is unequal to itself, so the fourth date is left out here and tested by isnan.
        EXPECT_EQ(std::vector<double>(h.juld.begin(), h.juld.begin() + 3), (std::vector<double>{0.0, 18262.75, -0.5}));
        EXPECT_TRUE(std::isnan(h.juld[3]));
        EXPECT_EQ(h.juld[4], UNTOUCHED);
        EXPECT_EQ(h.units.form, UnitsForm::Text);
        // Built from the pointer and the length, so the comparison does not depend on a
        // terminator.
        EXPECT_EQ(std::string(h.units.text, h.units.length), ARGO_JULD_UNITS);
        EXPECT_EQ(h.platform, (std::vector<int32_t>{6901234, 5901234, -12, 0, UNTOUCHED}));
        EXPECT_EQ(h.latitude, (std::vector<float>{-30.123456789f, 99999.0f, 0.0f, 90.0f, UNTOUCHED}));
        EXPECT_EQ(h.longitude, (std::vector<float>{150.5f, -180.0f, 1e-3f, 359.9f, UNTOUCHED}));
    }
}

TEST(HeaderReader, NumericPlatformNumbersAreReadAsIntegers) {
    for (nc_type type : {NC_INT, NC_DOUBLE, NC_SHORT}) {
        NcFixture f;
        add_argo(f, ArgoContents{});
        // Replaces the text variable; the values are small enough for NC_SHORT, whose largest is
        // 32767.
        f.var("PLATFORM_NUMBER", type, {"N_PROF"}, std::vector<int>{29001, 5901, -3});
        Headers h(3);
        ASSERT_EQ(h.read(f.write("numbers.nc")), 0) << type;
        EXPECT_EQ(h.platform, (std::vector<int32_t>{29001, 5901, -3, UNTOUCHED})) << type;
    }
}

TEST(HeaderReader, MissingDimensionOrVariableFailsBeforeAnyValueIsRead) {
    for (const char* missing : {"JULD", "PLATFORM_NUMBER", "LATITUDE", "LONGITUDE"}) {
        NcFixture f;
        add_argo(f, ArgoContents{});
        f.drop_var(missing);
        Headers h(3);
        EXPECT_EQ(h.read(f.write("missing.nc")), 1) << missing;
        EXPECT_TRUE(h.untouched(0)) << missing;
    }
    NcFixture f;
    // A dimension and a JULD of the right length, but no N_PROF. The arrays are then shared by
    // three failing reads, none of which may write to them.
    f.dim("N_LEVELS", 3).var("JULD", NC_DOUBLE, {"N_LEVELS"}, std::vector<double>{1, 2, 3});
    Headers h(3);
    EXPECT_EQ(h.read(f.write("no_n_prof.nc")), 1);
    EXPECT_EQ(h.read(f.plain_file("text.nc", "not a netCDF file\n")), 1);
    EXPECT_EQ(h.read(f.path("absent.nc")), 1);
    EXPECT_TRUE(h.untouched(0));
}

TEST(HeaderReader, VariablesOfAnotherShapeOrTypeAreRefused) {
    // The 6-character case has 4 * 6 = 24 characters, as many as the valid 3 * 8, so counting
    // values alone would let it through; the shape itself has to be checked.
    struct Case {
        const char* what;
        const char* name;
        nc_type type;
        std::vector<std::string> dims;
        NcValues values;
    } cases[] = {
        {"JULD over more profiles", "JULD", NC_DOUBLE, {"N_MORE"}, std::vector<double>{0, 1, 2, 3}},
        {"JULD per level", "JULD", NC_DOUBLE, {"N_PROF", "N_LEVELS"}, std::vector<double>(12, 1.0)},
        {"JULD as text", "JULD", NC_CHAR, {"N_PROF"}, std::string("abc")},
        {"LATITUDE per level", "LATITUDE", NC_DOUBLE, {"N_PROF", "N_LEVELS"}, std::vector<double>(12, 1.0)},
        {"LONGITUDE scalar", "LONGITUDE", NC_DOUBLE, {}, std::vector<double>{1.0}},
        {"LONGITUDE too large for a float", "LONGITUDE", NC_DOUBLE, {"N_PROF"}, std::vector<double>{1, 1e300, 1}},
        {"PLATFORM_NUMBER of 16 characters", "PLATFORM_NUMBER", NC_CHAR, {"N_PROF", "STRING16"}, std::string(48, '1')},
        {"PLATFORM_NUMBER of 6 characters", "PLATFORM_NUMBER", NC_CHAR, {"N_LEVELS", "STRING6"}, std::string(24, '1')},
        {"PLATFORM_NUMBER of 8 numbers each", "PLATFORM_NUMBER", NC_INT, {"N_PROF", "STRING8"}, std::vector<int>(24, 1)},
        {"PLATFORM_NUMBER as text per profile", "PLATFORM_NUMBER", NC_CHAR, {"N_PROF"}, std::string("123")},
    };
    for (const Case& c : cases) {
        NcFixture f;
        add_argo(f, ArgoContents{});
        // Dimensions that the replaced variables need beyond those add_argo defines.
        f.dim("N_MORE", 4).dim("STRING16", 16).dim("STRING6", 6);
        f.var(c.name, c.type, c.dims, c.values);
        Headers h(3);
        EXPECT_EQ(h.read(f.write("shape.nc")), 1) << c.what;
        // Only the guard is checked: a refusal may come after other arrays were filled, as with a
        // longitude of 1e300 found during conversion to float.
        EXPECT_TRUE(h.untouched(3)) << c.what;
    }
}

TEST(HeaderReader, FileWithAnotherProfileCountThanTheArraysIsRefused) {
    NcFixture f;
    const std::string path = write_argo(f, "three.nc");
    // One fewer and one more than the file's three profiles: the first would overrun the arrays,
    // the second would leave an entry unfilled.
    for (size_t n : {2u, 4u}) {
        Headers h(n);
        EXPECT_EQ(h.read(path), 1) << n;
        EXPECT_TRUE(h.untouched(0)) << n;
    }
}

TEST(HeaderReader, NoProfilesSucceedsAndWritesNothing) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 0;
    // The arrays hold just their guard element, so the reader still gets valid pointers.
    Headers h(0);
    EXPECT_EQ(h.read(write_argo(f, "empty.nc", contents)), 0);
    EXPECT_TRUE(h.untouched(0));
}
