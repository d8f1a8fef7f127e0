// The quality arrays read through QualityData: a whole classic file in this process,
// any other file in the reader process; the same arrays and causes either way.
#include "core/quality_data.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/nc_fixture.h"
#include "tests/reader_stand_ins.h"

namespace {

// Found from this source file's own path, so the test needs the source tree at run time. The test
// that uses it first asserts that it exists.
const std::filesystem::path LIBRARY_CRASH =
    std::filesystem::path(__FILE__).parent_path() / "fuzz" / "library_crashes" / "hdf5-1.10.8-wild-free.nc";

// The sizes written to the files and normally passed to read(). The values and flag strings below
// are laid out by hand for them, 3 * 2 = 6 entries each, and must change with them.
constexpr uint32_t N_PROF = 3, N_LEVELS = 2;

// Three profiles of two levels with DATA_MODE, flags and adjusted values (packed PSAL
// adjusted, to take the unpacking path too).
std::string write_quality_file(NcFixture& f, const std::string& name, NcFormat format,
                               bool with_pres_adjusted = true) {
    // Without PRES_ADJUSTED the file is complete except for that one variable, which gives the
    // failure test a known name to look for.
    add_argo(f, ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS});
    add_quality_flags(f);
    if (with_pres_adjusted) {
        f.var("PRES_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{99999, 99999, 5.5f, 10.5f, 6, 11});
        f.att("PRES_ADJUSTED", "_FillValue", NC_FLOAT, std::vector<float>{99999});
    }
    f.var("TEMP_ADJUSTED", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{1, 2, 22.5f, 3, 24.5f, 25.5f});
    // Stored as value * 0.001 + 30: the 4150 at index 2, profile 2's first level, reads as 34.15.
    // The -32768 is the fill and must come out as 99999, not as the unpacked -2.768.
    f.var("PSAL_ADJUSTED", NC_SHORT, {"N_PROF", "N_LEVELS"}, std::vector<short>{-32768, 1, 4150, 5150, 2, 5250});
    f.att("PSAL_ADJUSTED", "_FillValue", NC_SHORT, std::vector<short>{-32768});
    f.att("PSAL_ADJUSTED", "scale_factor", NC_FLOAT, std::vector<float>{0.001f});
    f.att("PSAL_ADJUSTED", "add_offset", NC_FLOAT, std::vector<float>{30.0f});
    // Two flags for each profile: two blanks, then 1 and a blank, then 3 and 1.
    for (const char* qc : {"PRES_ADJUSTED_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(qc, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("  1 31"));
    // The second profile's -1 is a fill only because the file declares it so, and has to be read
    // as MISSING_CYCLE.
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{1, -1, 3});
    f.att("CYCLE_NUMBER", "_FillValue", NC_INT, std::vector<int>{-1});
    f.var("DIRECTION", NC_CHAR, {"N_PROF"}, std::string("AD "));
    return f.write(name, format);
}

// Every array of the mapping, as bytes, for comparing two reads.
std::vector<std::string> contents(const QualityArrays& a) {
    // Six values for each level array, so 24 bytes of floats or 6 of flags. The strings are built
    // with explicit lengths, so zero bytes do not cut them short. Every array must be present: use
    // this only after a read of QUALITY_ALL, as arrays not asked for are null.
    const size_t values = size_t{N_PROF} * N_LEVELS;
    auto bytes = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
    const LevelQualityArrays& l = a.level;
    return {bytes(l.data_mode, N_PROF),
            bytes(l.adjusted[PRES], values * 4), bytes(l.adjusted[TEMP], values * 4), bytes(l.adjusted[PSAL], values * 4),
            bytes(l.qc[PRES], values), bytes(l.qc[TEMP], values), bytes(l.qc[PSAL], values),
            bytes(l.adjusted_qc[PRES], values), bytes(l.adjusted_qc[TEMP], values), bytes(l.adjusted_qc[PSAL], values),
            bytes(a.position_qc, N_PROF), bytes(a.juld_qc, N_PROF),
            bytes(a.cycle_number, N_PROF * 4), bytes(a.direction, N_PROF), bytes(a.juld, N_PROF * 8)};
}

// The two files have the same contents and differ only in format, and the format decides which
// process reads them. Byte equality alone would also hold if both reads were wrong in the same
// way, so known values are checked afterwards.
TEST(QualityData, TheReaderProcessGivesWhatThisProcessReads) {
    NcFixture classic_fixture, netcdf4_fixture;
    const std::string classic = write_quality_file(classic_fixture, "q.nc", NcFormat::Classic);
    const std::string netcdf4 = write_quality_file(netcdf4_fixture, "q4.nc", NcFormat::Netcdf4);
    QualityData here, there;
    ASSERT_EQ(here.read({}, classic, N_PROF, N_LEVELS, QUALITY_ALL), 0);
    ASSERT_EQ(there.read({}, netcdf4, N_PROF, N_LEVELS, QUALITY_ALL), 0);
    EXPECT_EQ(contents(here.arrays()), contents(there.arrays()));
    EXPECT_EQ(std::string(there.arrays().level.data_mode, 3), "RAD");
    EXPECT_EQ(there.arrays().level.adjusted[PSAL][0], 99999.0f) << "a packed fill";
    EXPECT_FLOAT_EQ(there.arrays().level.adjusted[PSAL][2], 34.15f);
    EXPECT_EQ(std::string(there.arrays().juld_qc, 3), "1 1");
    EXPECT_EQ(std::vector<int32_t>(there.arrays().cycle_number, there.arrays().cycle_number + 3),
              (std::vector<int32_t>{1, MISSING_CYCLE, 3}))
        << "a fill of the file's own _FillValue";
    EXPECT_EQ(std::string(there.arrays().direction, 3), "AD ");

    // Only what is asked for is there; the rest stays null.
    QualityData some;
    // The mask has one bit for each array, at the position of its slot.
    ASSERT_EQ(some.read({}, netcdf4, N_PROF, N_LEVELS, 1u << QSLOT_POSITION_QC), 0);
    EXPECT_EQ(std::string(some.arrays().position_qc, 3), "148");
    EXPECT_EQ(some.arrays().juld_qc, nullptr);
    EXPECT_EQ(some.arrays().level.qc[PRES], nullptr);
}

// The missing variable is tried in both formats, so the cause and the name must be the same
// whether they come from this process or from the reader. The last case asks for 4 profiles of a
// file that has 3.
TEST(QualityData, FailuresKeepTheirCauseAcrossTheReader) {
    NcFixture a, b;
    const std::string no_adjusted4 = write_quality_file(a, "n4.nc", NcFormat::Netcdf4, false);
    const std::string netcdf4 = write_quality_file(b, "q4.nc", NcFormat::Netcdf4);
    NcFixture c;
    const std::string no_adjusted = write_quality_file(c, "n.nc", NcFormat::Classic, false);
    struct Case {
        std::string path;
        // What the caller believes the file holds, which may differ from what it does hold.
        uint32_t n_prof;
        FailureCause cause;
        std::string name;
    } cases[] = {
        {no_adjusted4, N_PROF, FailureCause::VariableMissing, "PRES_ADJUSTED"},
        {no_adjusted, N_PROF, FailureCause::VariableMissing, "PRES_ADJUSTED"},
        {netcdf4, N_PROF + 1, FailureCause::DimensionChanged, "N_PROF"},
    };
    for (const Case& k : cases) {
        QualityData q;
        ReadFailure failure;
        EXPECT_EQ(q.read({}, k.path, k.n_prof, N_LEVELS, QUALITY_ALL, &failure), 1) << k.path;
        EXPECT_EQ(failure.cause, k.cause) << k.path << ": " << describe_failure(failure);
        EXPECT_EQ(std::string(failure.name), k.name) << k.path;
    }
}

TEST(QualityData, ALibraryCrashOrASandboxViolationFailsTheReadOnly) {
    ASSERT_TRUE(std::filesystem::exists(LIBRARY_CRASH));
    NcFixture f;
    // Starts like a classic file, so that only the whole-file check sends it to the reader.
    std::ifstream in(LIBRARY_CRASH, std::ios::binary);
    // The prefix is 4 + 508 = 512 bytes, and 512 is one of the offsets where HDF5 looks for its
    // signature, so the library still finds the file behind it. The explicit length 4 keeps the
    // zero byte after CDF.
    const std::string prefixed = f.plain_file(
        "prefixed.nc", std::string("CDF\0", 4) + std::string(508, '\0') + std::string(std::istreambuf_iterator<char>(in), {}));
    for (const std::string& path : {LIBRARY_CRASH.string(), prefixed}) {
        QualityData q;
        ReadFailure failure;
        // Getting a return value at all is half of the test: the crash must stay in the reader,
        // and this process goes on to the next file. Which cause is reported is left open.
        EXPECT_EQ(q.read({}, path, 1, 1, QUALITY_ALL, &failure), 1) << path;
        EXPECT_NE(failure.cause, FailureCause::None) << path;
    }
    // A file that the first test reads without trouble, so the failure below comes from the reader
    // and not from the data.
    const std::string netcdf4 = write_quality_file(f, "q4.nc", NcFormat::Netcdf4);
    // The real reader, stopped by its sandbox as it would stop an exploit in the library.
    ReaderSettings violating;
    // Has to come before the read, and stays in scope until after it. The system call named here
    // is the one the failure's text must name.
    const ScopedEnv env(exploited_reader(violating, "socket"));
    QualityData q;
    ReadFailure failure;
    EXPECT_EQ(q.read(violating, netcdf4, N_PROF, N_LEVELS, QUALITY_ALL, &failure), 1);
    EXPECT_EQ(describe_failure(failure), "the sandbox stopped the reader at system call socket");
}

}  // namespace
