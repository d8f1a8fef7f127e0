/*
 * Checks the read of PRES, TEMP and PSAL into three float arrays, from files that store them as
 * floats or as packed shorts. The tests on made files build one with the fixture, change the part
 * they are about, and read it into arrays prefilled with a marker, so that untouched elements
 * show. Packed values are held against a separate computation in the test. The failure tests also
 * fix the order of work: PRES, then TEMP, then PSAL, with a failure stopping the rest. The tests
 * on real files are skipped when these are absent.
 */
#include "argo/level_reader.h"

#include "tests/nc_fixture.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// What the arrays held before a call; a failed call must leave it where it says so.
constexpr float OLD = -7.5f;
constexpr float FLT_MAX_F = std::numeric_limits<float>::max();
constexpr float INF = std::numeric_limits<float>::infinity();

// Bits instead of ==, which takes -0.0 for 0.0 and a NaN as different from itself.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// guard adds elements behind the count that read is told about. The reader gets bare pointers
// without lengths, so a write past the sizes shows up as a changed marker, as long as it stays
// within the guard.
struct Levels {
    explicit Levels(size_t count, size_t guard = 0)
        : pres(count + guard, OLD), temp(count + guard, OLD), psal(count + guard, OLD) {}
    int read(const std::string& path, uint32_t n_prof, uint32_t n_levels) {
        return read_level_data(path.c_str(), n_prof, n_levels, {pres.data(), temp.data(), psal.data()});
    }
    std::vector<float> pres, temp, psal;
};

bool all_are(const std::vector<float>& values, float expected) {
    return std::all_of(values.begin(), values.end(),
                       [&](float v) { return bits(v) == bits(expected); });
}

// Called after add_argo, this turns one variable of the file into a packed one, since var replaces
// a variable of the same name. The three attributes belong together: the reader refuses a packed
// variable that lacks one of them.
void put_packed(NcFixture& f, const std::string& name, std::vector<short> stored, short fill,
                float scale, float offset) {
    f.var(name, NC_SHORT, {"N_PROF", "N_LEVELS"}, std::move(stored));
    f.att(name, "_FillValue", NC_SHORT, std::vector<short>{fill});
    f.att(name, "scale_factor", NC_FLOAT, std::vector<float>{scale});
    f.att(name, "add_offset", NC_FLOAT, std::vector<float>{offset});
}

// The unpacking written out element by element: 64-bit significand, the product exact,
// the sum rounded once, then rounded to float; past the float range IEEE rounding gives
// the largest float up to half an ulp beyond it, and infinity from there.
float direct_unpack(short stored, short fill, float scale, float offset) {
    // The fill is compared as the stored short, before any scaling. A short times a float needs at
    // most 15 + 24 significant bits, which a 64-bit significand holds exactly, so no rounding
    // happens before the sum.
    if (stored == fill) return MISSING_VALUE;
    long double x = static_cast<long double>(stored) * static_cast<long double>(scale) +
                    static_cast<long double>(offset);
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(x) <= FLT_MAX_F) return static_cast<float>(x);
    // The largest float is 2^128 - 2^104 and its ulp 2^104, so half an ulp beyond it is 2^128 -
    // 2^103. Below that the largest float is nearest; at the tie and above, the result is
    // infinity. It is written out because the language does not define a cast of every value
    // beyond the range.
    float beyond = std::fabs(x) < 0x1p128L - 0x1p103L ? FLT_MAX_F : INF;
    return x < 0 ? -beyond : beyond;
}

bool same_value(float a, float b) {
    return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

// A 3 x 4 file with known float levels.
constexpr uint32_t NP = 3, NL = 4;
ArgoContents small_contents() {
    ArgoContents contents;
    contents.n_prof = NP;
    contents.n_levels = NL;
    // Steps of 10, 0.5 and 0.125 are exact in a float and give twelve different values per
    // variable: PRES runs from 5 to 115, TEMP from 20 down to 14.5, PSAL from 34 to 35.375. A
    // value in the wrong place therefore shows.
    for (uint32_t i = 0; i < NP * NL; ++i) {
        contents.pres.push_back(5.0f + 10.0f * i);
        contents.temp.push_back(20.0f - 0.5f * i);
        contents.psal.push_back(34.0f + 0.125f * i);
    }
    return contents;
}

TEST(LevelReaderPacked, UnpacksToTheExactBitPattern) {
    struct Case {
        float scale, offset;
        short stored;
        uint32_t expected;
    };
    // 0.001f is slightly more than 0.001, so -20000 * 0.001f + 20 is about -9.5e-7; float
    // arithmetic would round the product to -20 and give 0. With a scale of 2^100 a stored 7 adds
    // less than half an ulp to the largest float, and 8 adds exactly 2^103, the tie. In the last
    // case -32767 * 1e35 lies far beyond the most negative float and becomes minus infinity.
    const Case cases[] = {
        {0.001f, 20.0f, 5000, 0x41C80000},     // 25.0
        {0.001f, 20.0f, -32768, 0x47C34F80},   // the fill value: 99999.0
        {0.001f, 20.0f, -20000, 0xB57F0000},   // not the 0.0 of float arithmetic
        {0.001f, 20.0f, -32767, 0xC14C45A3},   // not C14C45A4
        {0x1p100f, FLT_MAX_F, 7, 0x7F7FFFFF},  // within half an ulp: the largest float
        {0x1p100f, FLT_MAX_F, 8, 0x7F800000},  // the tie goes to infinity
        {1e35f, 0.0f, -32767, 0xFF800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.offset << " " << c.stored);
        NcFixture f;
        ArgoContents contents;
        contents.n_prof = 1;
        contents.n_levels = 1;
        add_argo(f, contents);
        put_packed(f, "TEMP", {c.stored}, -32768, c.scale, c.offset);
        Levels levels(1);
        ASSERT_EQ(levels.read(f.write("packed.nc"), 1, 1), 0);
        EXPECT_EQ(bits(levels.temp[0]), c.expected);
    }
}

// Every stored value under several scales and offsets: the value table gives what the
// element-by-element computation gives, bit for bit.
TEST(LevelReaderPacked, EveryStoredValueMatchesTheDirectComputation) {
    struct Packing {
        short fill;
        float scale, offset;
    };
    const Packing packings[] = {
        {-32768, 0.001f, 20.0f},
        {32767, 0.1f, 0.0f},
        {0, 0.001f, 30.0f},
        {12345, 0.0123457f, -1234.5678f},
        {-1, -0.25f, 0.1f},
        {-32768, 1e-7f, 1e7f},
        {-32768, 1e35f, 0.0f},           // most values overflow to infinity
        {-32768, 0x1p100f, FLT_MAX_F},   // the largest float, its tie and infinity
        {-32768, 0x1p-149f, 0.0f},       // subnormal results
        {-32768, 1.0f, std::numeric_limits<float>::quiet_NaN()},
        {-32768, 0x1p100f, -FLT_MAX_F},  // the same on the negative side
        {7, 3.0f, 1.0f},
    };
    constexpr uint32_t SIDE = 256;  // 256 x 256 = every 16-bit pattern once
    std::vector<short> every(SIDE * SIDE);
    // The counter is taken as a bit pattern: 0 to 32767 stay as they are, 32768 becomes -32768 and
    // 65535 becomes -1.
    for (uint32_t i = 0; i < every.size(); ++i) every[i] = static_cast<short>(static_cast<uint16_t>(i));

    const char* names[] = {"PRES", "TEMP", "PSAL"};
    size_t compared = 0;
    // Three packings share a file, one per variable, so the table's length must stay a multiple of
    // 3, or packings[first + k] would run past its end. The twelve here make four files.
    for (size_t first = 0; first < std::size(packings); first += 3) {
        NcFixture f;
        ArgoContents contents;
        contents.n_prof = SIDE;
        contents.n_levels = SIDE;
        add_argo(f, contents);
        for (size_t k = 0; k < 3; ++k) {
            const Packing& p = packings[first + k];
            put_packed(f, names[k], every, p.fill, p.scale, p.offset);
        }
        Levels levels(every.size());
        ASSERT_EQ(levels.read(f.write("every.nc"), SIDE, SIDE), 0);
        const std::vector<float>* read[] = {&levels.pres, &levels.temp, &levels.psal};
        for (size_t k = 0; k < 3; ++k) {
            const Packing& p = packings[first + k];
            size_t mismatches = 0;
            for (size_t i = 0; i < every.size(); ++i) {
                float expected = direct_unpack(every[i], p.fill, p.scale, p.offset);
                // Counts each mismatch but prints only the first three per packing; a wrong scale
                // could otherwise give some 65000 messages.
                if (!same_value((*read[k])[i], expected) && ++mismatches <= 3) {
                    ADD_FAILURE() << "scale " << p.scale << " offset " << p.offset << " stored "
                                  << every[i] << ": " << std::hex << bits((*read[k])[i])
                                  << " instead of " << bits(expected);
                }
                ++compared;
            }
            EXPECT_EQ(mismatches, 0u) << "scale " << p.scale << " offset " << p.offset;
        }
    }
    EXPECT_EQ(compared, std::size(packings) * 65536);
}

// A packed TEMP of stored values with every attribute but one.
void put_packed_temp_without(NcFixture& f, const std::vector<short>& stored, const std::string& missing) {
    // Writing TEMP anew drops the attributes it had, so the one left out is really absent even
    // after put_packed has set all three.
    f.var("TEMP", NC_SHORT, {"N_PROF", "N_LEVELS"}, stored);
    if (missing != "_FillValue") f.att("TEMP", "_FillValue", NC_SHORT, std::vector<short>{-32768});
    if (missing != "scale_factor") f.att("TEMP", "scale_factor", NC_FLOAT, std::vector<float>{0.001f});
    if (missing != "add_offset") f.att("TEMP", "add_offset", NC_FLOAT, std::vector<float>{20.0f});
}

// Attribute layouts of a packed TEMP; a refused one fails the call after PRES and leaves
// TEMP all MISSING_VALUE and PSAL as it was.
TEST(LevelReaderPacked, AttributeForms) {
    // One value for each element of the 3 x 4 file. At index 2 stands -20000, which tells the
    // exact computation from float arithmetic; -32768 is the fill.
    const std::vector<short> stored = {5000, -32768, -20000, -32767, 0, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* what;
        std::function<void(NcFixture&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"scale_factor stored as double",
         [](NcFixture& f) { f.att("TEMP", "scale_factor", NC_DOUBLE, std::vector<double>{0.001}); },
         true},
        {"two scale_factor values: the first counts",
         [](NcFixture& f) {
             f.att("TEMP", "scale_factor", NC_FLOAT, std::vector<float>{0.001f, 5.0f});
         },
         true},
        {"add_offset stored as short",
         [](NcFixture& f) { f.att("TEMP", "add_offset", NC_SHORT, std::vector<short>{20}); }, true},
        {"no add_offset", [&](NcFixture& f) { put_packed_temp_without(f, stored, "add_offset"); }, false},
        {"no _FillValue", [&](NcFixture& f) { put_packed_temp_without(f, stored, "_FillValue"); }, false},
        {"no scale_factor", [&](NcFixture& f) { put_packed_temp_without(f, stored, "scale_factor"); }, false},
        {"scale_factor as text", [](NcFixture& f) { f.att("TEMP", "scale_factor", "0.001"); }, false},
        {"empty add_offset",
         [](NcFixture& f) { f.att("TEMP", "add_offset", NC_FLOAT, std::vector<float>{}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NcFixture f;
        ArgoContents contents = small_contents();
        add_argo(f, contents);
        // Starts from a complete packed TEMP; change then alters an attribute or writes the
        // variable again, so it must come after this.
        put_packed(f, "TEMP", stored, -32768, 0.001f, 20.0f);
        c.change(f);
        Levels levels(NP * NL);
        int result = levels.read(f.write("attributes.nc"), NP, NL);
        EXPECT_EQ(levels.pres, contents.pres);
        if (c.accepted) {
            ASSERT_EQ(result, 0);
            for (size_t i = 0; i < stored.size(); ++i) {
                // The expected value uses the float 0.001f even where the file has scale_factor as
                // a double, so the attribute has to be brought to float before unpacking. With the
                // double itself, -20000 would come to about -4e-16 instead of -9.5e-7.
                EXPECT_EQ(bits(levels.temp[i]), bits(direct_unpack(stored[i], -32768, 0.001f, 20.0f)));
            }
            EXPECT_EQ(bits(levels.temp[2]), 0xB57F0000u);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(all_are(levels.temp, MISSING_VALUE));
            EXPECT_TRUE(all_are(levels.psal, OLD));
        }
    }
}

TEST(LevelReaderPacked, AllFillGivesAllMissing) {
    NcFixture f;
    ArgoContents contents = small_contents();
    add_argo(f, contents);
    put_packed(f, "PSAL", std::vector<short>(NP * NL, 321), 321, 0.001f, 30.0f);
    Levels levels(NP * NL);
    ASSERT_EQ(levels.read(f.write("fill.nc"), NP, NL), 0);
    EXPECT_TRUE(all_are(levels.psal, MISSING_VALUE));
    EXPECT_EQ(levels.temp, contents.temp);
}

TEST(LevelReader, FloatValuesPassThroughAsStored) {
    NcFixture f;
    ArgoContents contents = small_contents();
    // Floats come through as they are: neither 99999 nor -999 is replaced, and -0.0 keeps its
    // sign. The sign needs its own bit check below, because comparing the vectors takes -0.0 for
    // 0.0.
    contents.pres[1] = 99999.0f;
    contents.pres[NP * NL - 1] = 99999.0f;
    contents.temp[0] = -999.0f;
    contents.psal[5] = -0.0f;
    Levels levels(NP * NL);
    ASSERT_EQ(levels.read(write_argo(f, "float.nc", contents), NP, NL), 0);
    EXPECT_EQ(levels.pres, contents.pres);
    EXPECT_EQ(levels.temp, contents.temp);
    EXPECT_EQ(bits(levels.psal[5]), bits(-0.0f));
    EXPECT_EQ(levels.psal, contents.psal);
}

TEST(LevelReader, EachVariableIsJudgedByItsOwnType) {
    NcFixture f;
    ArgoContents contents = small_contents();
    contents.packed = true;
    add_argo(f, contents);
    // PRES goes back to float in a file whose other two are packed, so a reader that took one
    // variable's type for all three would fail here.
    f.var("PRES", NC_FLOAT, {"N_PROF", "N_LEVELS"}, contents.pres);
    const std::vector<short> temp = {0, 1, -1, 5000, -32768, 32767, -32767, 2, 3, 4, 5, -20000};
    const std::vector<short> psal = {-32768, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 5184};
    put_packed(f, "TEMP", temp, -32768, 0.001f, 20.0f);
    put_packed(f, "PSAL", psal, -32768, 0.001f, 30.0f);
    Levels levels(NP * NL);
    ASSERT_EQ(levels.read(f.write("mixed.nc"), NP, NL), 0);
    EXPECT_EQ(levels.pres, contents.pres);
    for (size_t i = 0; i < NP * NL; ++i) {
        EXPECT_EQ(bits(levels.temp[i]), bits(direct_unpack(temp[i], -32768, 0.001f, 20.0f))) << i;
        EXPECT_EQ(bits(levels.psal[i]), bits(direct_unpack(psal[i], -32768, 0.001f, 30.0f))) << i;
    }
    EXPECT_EQ(levels.psal[0], MISSING_VALUE);
    EXPECT_FLOAT_EQ(levels.psal[11], 35.184f);
}

// Each failure, and what every array holds after it.
TEST(LevelReader, FailuresAndWhatTheArraysHoldAfter) {
    enum Holds { Read, Old };
    struct Case {
        const char* what;
        std::function<void(NcFixture&)> change;
        Holds pres, temp, psal;
    };
    const auto dims = std::vector<std::string>{"N_PROF", "N_LEVELS"};
    // What is left depends on when the failure is found. A missing variable stops the call before
    // any level is written, even one that holds no levels, such as LATITUDE. A wrong type or shape
    // of a level variable is found only when its turn comes, so those before it are already
    // filled. The refused variable keeps its old contents here, unlike a packed one with a bad
    // attribute, which ends as MISSING_VALUE.
    const Case cases[] = {
        {"PSAL stored as double",
         [&](NcFixture& f) { f.var("PSAL", NC_DOUBLE, dims, std::vector<double>(NP * NL, 35.0)); },
         Read, Read, Old},
        {"TEMP stored as int",
         [&](NcFixture& f) { f.var("TEMP", NC_INT, dims, std::vector<int>(NP * NL, 12)); },
         Read, Old, Old},
        {"TEMP transposed",
         [&](NcFixture& f) {
             f.var("TEMP", NC_FLOAT, {"N_LEVELS", "N_PROF"}, std::vector<float>(NP * NL, 1.0f));
         },
         Read, Old, Old},
        {"PRES over N_PROF only",
         [&](NcFixture& f) { f.var("PRES", NC_FLOAT, {"N_PROF"}, std::vector<float>(NP, 1.0f)); },
         Old, Old, Old},
        {"PSAL missing", [](NcFixture& f) { f.drop_var("PSAL"); }, Old, Old, Old},
        {"TEMP missing", [](NcFixture& f) { f.drop_var("TEMP"); }, Old, Old, Old},
        {"LATITUDE missing", [](NcFixture& f) { f.drop_var("LATITUDE"); }, Old, Old, Old},
        {"PLATFORM_NUMBER missing", [](NcFixture& f) { f.drop_var("PLATFORM_NUMBER"); }, Old, Old, Old},
        {"LONGITUDE as text",
         [](NcFixture& f) {
             f.dim("STRING4", 4).var("LONGITUDE", NC_CHAR, {"N_PROF", "STRING4"}, std::string(NP * 4, 'x'));
         },
         Old, Old, Old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NcFixture f;
        ArgoContents contents = small_contents();
        add_argo(f, contents);
        c.change(f);
        Levels levels(NP * NL);
        EXPECT_EQ(levels.read(f.write("failing.nc"), NP, NL), 1);
        auto check = [](const std::vector<float>& got, const std::vector<float>& file, Holds holds) {
            if (holds == Read) {
                EXPECT_EQ(got, file);
            } else {
                EXPECT_TRUE(all_are(got, OLD));
            }
        };
        check(levels.pres, contents.pres, c.pres);
        check(levels.temp, contents.temp, c.temp);
        check(levels.psal, contents.psal, c.psal);
    }
}

TEST(LevelReader, UnreadableFilesFail) {
    NcFixture f;
    const std::string paths[] = {f.path("absent.nc"), f.plain_file("text.nc", "not netCDF\n"),
                                 f.folder()};
    for (const std::string& path : paths) {
        Levels levels(NP * NL);
        EXPECT_EQ(levels.read(path, NP, NL), 1) << path;
        EXPECT_TRUE(all_are(levels.pres, OLD));
    }
}

// A file replaced since it was loaded: other sizes write nothing, not even within the
// arrays, and never beyond them.
TEST(LevelReader, SizesChangedSinceLoadingAreRefused) {
    struct Case {
        uint32_t n_prof, n_levels;
    };
    // 1 x 12 has as many elements as the file's 3 x 4, so a check of the product alone would let
    // it through; each dimension has to match.
    const Case cases[] = {{NP + 1, NL}, {NP - 1, NL}, {NP, NL - 1}, {NP, NL + 1}, {1, NP * NL}};
    NcFixture f;
    const std::string path = write_argo(f, "sized.nc", small_contents());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n_prof << " x " << c.n_levels);
        constexpr size_t GUARD = 64;
        // The arrays get the size the caller claims, plus the guard. For 2 x 4 that is 8 elements
        // while the file has 12: a read by the file's own sizes would run 4 elements into the
        // guard and be seen.
        Levels levels(c.n_prof * c.n_levels, GUARD);
        EXPECT_EQ(levels.read(path, c.n_prof, c.n_levels), 1);
        EXPECT_TRUE(all_are(levels.pres, OLD));
        EXPECT_TRUE(all_are(levels.temp, OLD));
        EXPECT_TRUE(all_are(levels.psal, OLD));
    }
}

TEST(LevelReader, NoLevelsSucceedsForFloatAndPacked) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "float");
        NcFixture f;
        ArgoContents contents;
        contents.n_prof = 2;
        contents.n_levels = 0;
        contents.packed = packed;
        Levels levels(0, 1);  // one guard element, which must stay as it was
        // A length of 0 makes a dimension unlimited, which the classic format allows only first.
        EXPECT_EQ(levels.read(write_argo(f, "empty.nc", contents, NcFormat::Netcdf4), 2, 0), 0);
        EXPECT_EQ(levels.pres[0], OLD);
        EXPECT_EQ(levels.temp[0], OLD);
        EXPECT_EQ(levels.psal[0], OLD);
    }
}

TEST(LevelReader, PlatformNumbersStoredAsIntegersAreAccepted) {
    NcFixture f;
    ArgoContents contents = small_contents();
    add_argo(f, contents);
    // Replaces the variable by one without a string dimension. Its values are not among those
    // returned, so their type must not stop the read.
    f.var("PLATFORM_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{6900388, 6900389, 6900390});
    Levels levels(NP * NL);
    ASSERT_EQ(levels.read(f.write("int_platform.nc"), NP, NL), 0);
    EXPECT_EQ(levels.psal, contents.psal);
}

TEST(LevelReader, AFailedCallThenAGoodOneWritesEverything) {
    NcFixture f;
    ArgoContents contents = small_contents();
    contents.packed = true;
    add_argo(f, contents);
    const std::vector<short> temp(NP * NL, -20000);
    put_packed(f, "TEMP", temp, -32768, 0.001f, 20.0f);
    // PSAL is left without add_offset on purpose, so the first call fails at the last variable and
    // leaves it all MISSING_VALUE.
    f.var("PSAL", NC_SHORT, {"N_PROF", "N_LEVELS"}, std::vector<short>(NP * NL, 5184));
    f.att("PSAL", "_FillValue", NC_SHORT, std::vector<short>{-32768});
    f.att("PSAL", "scale_factor", NC_FLOAT, std::vector<float>{0.001f});
    Levels levels(NP * NL);
    ASSERT_EQ(levels.read(f.write("retry.nc"), NP, NL), 1);
    ASSERT_TRUE(all_are(levels.psal, MISSING_VALUE));

    // The same file name is written again, now complete. The second call goes into the same arrays
    // and must replace what the failed one left, so nothing about the file may be remembered
    // between calls.
    f.att("PSAL", "add_offset", NC_FLOAT, std::vector<float>{30.0f});
    ASSERT_EQ(levels.read(f.write("retry.nc"), NP, NL), 0);
    for (size_t i = 0; i < NP * NL; ++i) {
        EXPECT_EQ(bits(levels.temp[i]), 0xB57F0000u);
        EXPECT_EQ(bits(levels.psal[i]), bits(direct_unpack(5184, -32768, 0.001f, 30.0f)));
        // Gets back the short that add_argo stored: the value divided by the scale, rounded to the
        // nearest. If the packing there changes, this has to follow.
        short stored_pres = static_cast<short>(std::round(static_cast<double>(contents.pres[i]) / ARGO_PRES_SCALE));
        EXPECT_EQ(bits(levels.pres[i]), bits(direct_unpack(stored_pres, -32768, ARGO_PRES_SCALE, 0.0f)));
    }
}

std::string shared_file(const char* name) {
    return std::string(VELMO_SHARED_DATA) + "/" + name;
}

TEST(LevelReaderRealFiles, ReadsAllLevelsOf6900388) {
    const std::string path = shared_file("6900388_prof.nc");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared data at " << path;
    // The sizes must be exactly the file's, as others are refused. Levels lie profile by profile,
    // so 7 * L + 55 below is the last level of the eighth profile.
    constexpr uint32_t P = 223, L = 56;
    Levels levels(P * L);
    ASSERT_EQ(levels.read(path, P, L), 0);
    // Values as ncdump shows them.
    EXPECT_EQ(levels.pres[0], 4.8f);
    EXPECT_EQ(levels.temp[0], 9.710f);
    EXPECT_EQ(levels.psal[0], 35.184f);
    EXPECT_EQ(levels.pres[1], 9.2f);
    EXPECT_EQ(levels.pres[P * L - 1], 1738.8f);
    EXPECT_EQ(levels.pres[7 * L + 55], 99999.0f);  // profile 8 is short
    EXPECT_EQ(std::count(levels.pres.begin(), levels.pres.end(), 99999.0f), 106);
}

TEST(LevelReaderRealFiles, FileWithoutTemperatureFails) {
    const std::string path = shared_file("BD6901494_352.nc");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared data at " << path;
    constexpr uint32_t P = 4, L = 177;
    Levels levels(P * L);
    EXPECT_EQ(levels.read(path, P, L), 1);
    EXPECT_TRUE(all_are(levels.pres, OLD));  // TEMP is missing: nothing is read
}

}  // namespace
