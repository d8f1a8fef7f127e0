// DATA_MODE, adjusted level values and QC flags, on files the fixture writes.

#include "argo/quality_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "nc_fixture.h"

namespace {

// Writes small netCDF files through a fixture and checks what read_level_quality and
// read_profile_quality bring back from them. A test starts from a well-formed file, redefines or
// drops a variable where its case calls for it, writes the file and only then reads it by path.
// The results land in caller-owned arrays laid out profile by profile, so level l of profile p is
// at p * L + l. A return of 0 means the arrays were read and 1 means failure, with the cause in
// ReadFailure. The last test reads a shared data file instead of a written one.
constexpr size_t P = 3, L = 2, N = P * L;

// Three profiles of two levels, in modes R, A and D, with the adjusted variables and
// all six flag variables.
void add_quality(NcFixture& f) {
    add_argo(f, ArgoContents{.n_prof = P, .n_levels = L});
    f.var("DATA_MODE", NC_CHAR, {"N_PROF"}, std::string("RAD"));
    for (const char* name : {"PRES_ADJUSTED", "TEMP_ADJUSTED", "PSAL_ADJUSTED"}) {
        f.var(name, NC_FLOAT, {"N_PROF", "N_LEVELS"},
              std::vector<float>{99999.0f, 99999.0f, 1.5f, 99999.0f, 2.5f, 3.5f});
        // This fill equals the value expected back for a missing level, so here a fill reads the
        // same before and after conversion. The tests with other fills and packed data tell the
        // two apart.
        f.att(name, "_FillValue", NC_FLOAT, std::vector<float>{99999.0f});
    }
    // Digits, a blank, a NUL and a letter: only digits are flags.
    const std::string flags("12 3\0x", N);
    for (const char* name : {"PRES_QC", "TEMP_QC", "PSAL_QC", "PRES_ADJUSTED_QC",
                             "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, flags);
    f.var("POSITION_QC", NC_CHAR, {"N_PROF"}, std::string("148"));
    // The explicit length keeps the trailing NUL, which a plain string literal conversion would
    // drop, leaving two flags for three profiles.
    f.var("JULD_QC", NC_CHAR, {"N_PROF"}, std::string(" 9\0", 3));
}

// Output arrays for one read, prefilled with -1 and '?', which the expected results never contain,
// so an element the reader skips shows up in a comparison.
struct Buffers {
    std::string mode = std::string(P, '?');
    // temp and psal copy pres, so pres has to stay declared first: members are initialised in
    // declaration order. The flag strings below depend on pres_qc in the same way.
    std::vector<float> pres = std::vector<float>(N, -1.0f), temp = pres, psal = pres;
    std::string pres_qc = std::string(N, '?'), temp_qc = pres_qc, psal_qc = pres_qc;
    std::string adjusted_qc = pres_qc;

    // The result points into this object's own storage, so the Buffers must outlive the read, and
    // any resize has to come before this call. Of the adjusted flags, just those of PRES are
    // requested.
    LevelQualityArrays all() {
        LevelQualityArrays q;
        q.data_mode = mode.data();
        q.adjusted[PRES] = pres.data();
        q.adjusted[TEMP] = temp.data();
        q.adjusted[PSAL] = psal.data();
        q.qc[PRES] = pres_qc.data();
        q.qc[TEMP] = temp_qc.data();
        q.qc[PSAL] = psal_qc.data();
        q.adjusted_qc[PRES] = adjusted_qc.data();
        return q;
    }
};

TEST(QualityReader, ReadsModesAdjustedValuesAndFlags) {
    NcFixture f;
    add_quality(f);
    const std::string path = f.write("quality.nc");
    Buffers b;
    ReadFailure failure;
    ASSERT_EQ(read_level_quality(path.c_str(), P, L, b.all(), &failure), 0) << describe_failure(failure);
    EXPECT_EQ(b.mode, "RAD");
    // Profile 1 is in mode R and its adjusted values are fills. They come back as such, without
    // raw values put in their place.
    EXPECT_EQ(b.psal, (std::vector<float>{99999.0f, 99999.0f, 1.5f, 99999.0f, 2.5f, 3.5f}));
    // The NUL and the 'x' each become a blank, so the string keeps its six places and later flags
    // do not shift.
    EXPECT_EQ(b.pres_qc, "12 3  ");
    EXPECT_EQ(b.adjusted_qc, "12 3  ");

    std::string position(P, '?'), juld(P, '?');
    ASSERT_EQ(read_profile_quality(path.c_str(), P, position.data(), juld.data()), 0);
    EXPECT_EQ(position, "148");
    EXPECT_EQ(juld, " 9 ");
}

TEST(QualityReader, AdjustedFillsBecomeTheMissingValue) {
    struct Case {
        const char* what;
        std::vector<float> fill;  // empty: no _FillValue attribute
        float stored;
    } cases[] = {
        {"_FillValue 99999", {99999.0f}, 99999.0f},
        {"another _FillValue", {-999.0f}, -999.0f},
        {"no _FillValue: the library's default fill", {}, NC_FILL_FLOAT},
    };
    for (const Case& c : cases) {
        NcFixture f;
        add_quality(f);
        // Defines the variable again over the one from add_quality. The case without a fill
        // attribute counts on the earlier 99999 _FillValue going with it.
        f.var("TEMP_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"},
              std::vector<float>{c.stored, 1.0f, -999.0f, c.stored, 2.0f, 3.0f});
        if (!c.fill.empty()) f.att("TEMP_ADJUSTED", "_FillValue", NC_FLOAT, c.fill);
        const std::string path = f.write("fill.nc");
        Buffers b;
        ASSERT_EQ(read_level_quality(path.c_str(), P, L, b.all()), 0) << c.what;
        // The -999 at index 2 is ordinary data unless the file declares -999 as its fill. In the
        // second case it turns missing as well; in the other two it must come through unchanged.
        const float other = c.stored == -999.0f ? MISSING_VALUE : -999.0f;
        EXPECT_EQ(b.temp, (std::vector<float>{MISSING_VALUE, 1.0f, other, MISSING_VALUE, 2.0f, 3.0f}))
            << c.what;
    }
}

TEST(QualityReader, PackedAdjustedValuesUnpackLikeRawOnes) {
    NcFixture f;
    add_quality(f);
    f.var("PSAL_ADJUSTED", NC_SHORT, {"N_PROF", "N_LEVELS"},
          std::vector<short>{ARGO_PACKED_FILL, 5000, 0, 0, 0, ARGO_PACKED_FILL});
    f.att("PSAL_ADJUSTED", "_FillValue", NC_SHORT, std::vector<short>{ARGO_PACKED_FILL});
    f.att("PSAL_ADJUSTED", "scale_factor", NC_FLOAT, std::vector<float>{0.001f});
    f.att("PSAL_ADJUSTED", "add_offset", NC_FLOAT, std::vector<float>{30.0f});
    const std::string path = f.write("packed.nc");
    Buffers b;
    ASSERT_EQ(read_level_quality(path.c_str(), P, L, b.all()), 0);
    EXPECT_EQ(b.psal[0], MISSING_VALUE);
    // 5000 * 0.001 + 30 = 35. The comparison allows rounding because 0.001 has no exact float
    // form, while the fills around it must match MISSING_VALUE exactly, so they cannot have been
    // scaled.
    EXPECT_FLOAT_EQ(b.psal[1], 35.0f);
    EXPECT_EQ(b.psal[5], MISSING_VALUE);
}

TEST(QualityReader, OnlyWhatIsAskedForIsLookedUp) {
    NcFixture f;
    add_argo(f, ArgoContents{.n_prof = P, .n_levels = L});
    f.var("PSAL_QC", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("441111"));
    const std::string path = f.write("flags_only.nc");
    std::string psal_qc(N, '?');
    LevelQualityArrays q;
    // The one slot set. The read has to succeed although this test adds no other quality variable
    // to the file.
    q.qc[PSAL] = psal_qc.data();
    ASSERT_EQ(read_level_quality(path.c_str(), P, L, q), 0);
    EXPECT_EQ(psal_qc, "441111");
}

TEST(QualityReader, FailuresNameTheirCause) {
    struct Case {
        const char* what;
        void (*change)(NcFixture&);
        // The profile count the caller claims, which may differ from the file's P.
        uint32_t n_prof;
        FailureCause cause;
        const char* description;
    } cases[] = {
        {"no DATA_MODE", [](NcFixture& f) { f.drop_var("DATA_MODE"); }, P,
         FailureCause::VariableMissing, "DATA_MODE missing"},
        {"no PSAL_ADJUSTED", [](NcFixture& f) { f.drop_var("PSAL_ADJUSTED"); }, P,
         FailureCause::VariableMissing, "PSAL_ADJUSTED missing"},
        {"DATA_MODE as numbers",
         [](NcFixture& f) { f.var("DATA_MODE", NC_INT, {"N_PROF"}, std::vector<int>{1, 2, 3}); }, P,
         FailureCause::WrongType, "DATA_MODE of type int"},
        {"TEMP_ADJUSTED as doubles",
         [](NcFixture& f) { f.var("TEMP_ADJUSTED", NC_DOUBLE, {"N_PROF", "N_LEVELS"}); }, P,
         FailureCause::WrongType, "TEMP_ADJUSTED of type double"},
        {"PRES_QC of one dimension",
         [](NcFixture& f) { f.var("PRES_QC", NC_CHAR, {"N_PROF"}, std::string("111")); }, P,
         FailureCause::WrongShape, "PRES_QC has the wrong shape"},
        {"N_PROF changed since loading", [](NcFixture&) {}, P + 1, FailureCause::DimensionChanged,
         "N_PROF is now 3, was 4 when loaded"},
    };
    for (const Case& c : cases) {
        NcFixture f;
        add_quality(f);
        c.change(f);
        const std::string path = f.write("bad.nc");
        Buffers b;
        // The arrays are sized for the claimed count, 4 * 2 = 8 levels in the last case instead of
        // 6, so a reader that trusted it would still write within bounds. This precedes b.all()
        // because resizing can move the storage.
        b.mode.resize(c.n_prof + 1);
        b.pres.resize(c.n_prof * L), b.temp.resize(c.n_prof * L), b.psal.resize(c.n_prof * L);
        b.pres_qc.resize(c.n_prof * L), b.temp_qc.resize(c.n_prof * L), b.psal_qc.resize(c.n_prof * L);
        b.adjusted_qc.resize(c.n_prof * L);
        ReadFailure failure;
        EXPECT_EQ(read_level_quality(path.c_str(), c.n_prof, L, b.all(), &failure), 1) << c.what;
        EXPECT_EQ(failure.cause, c.cause) << c.what;
        EXPECT_EQ(describe_failure(failure), c.description) << c.what;
    }

    ReadFailure failure;
    // One array serves both outputs, as the file cannot be opened and the contents are not looked
    // at.
    char flags[P];
    EXPECT_EQ(read_profile_quality("/nonexistent/x.nc", P, flags, flags, &failure), 1);
    EXPECT_EQ(failure.cause, FailureCause::NoSuchFile);
}

TEST(QualityReader, RealDelayedModeFile) {
    const std::string path = std::string(VELMO_SHARED_DATA) + "/D4900785_048.nc";
    // Without the shared file the test is skipped, not failed.
    if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no shared data at " << VELMO_SHARED_DATA;
    constexpr uint32_t levels = 75;
    char mode = '?';
    std::vector<float> psal(levels);
    std::string qc(levels, '?');
    LevelQualityArrays q;
    q.data_mode = &mode;
    q.adjusted[PSAL] = psal.data();
    q.adjusted_qc[PSAL] = qc.data();
    ASSERT_EQ(read_level_quality(path.c_str(), 1, levels, q), 0);
    EXPECT_EQ(mode, 'D');
    EXPECT_EQ(qc, std::string(levels, '1'));
    // The vector starts at 0 and a missing level would be far above 40, so this range catches
    // unwritten and missing values alike.
    for (float v : psal) EXPECT_TRUE(v > 30.0f && v < 40.0f) << v;
}

}  // namespace
