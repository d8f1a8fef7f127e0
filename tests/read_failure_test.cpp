// The failure causes the readers keep, and how they read in a message.

#include "argo/read_failure.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <string>

#include "nc_fixture.h"

namespace {

TEST(ReadFailure, Descriptions) {
    struct Case {
        FailureCause cause;
        const char* name;
        int64_t at, of;
        int32_t status;
        const char* text;
    } cases[] = {
        {FailureCause::NoSuchFile, nullptr, 0, 0, 0, "no such file"},
        {FailureCause::NotNetcdf, nullptr, 0, 0, 0, "not a netCDF file"},
        {FailureCause::CutShort, nullptr, 512, 4096, 0, "cut short at byte 512 of 4096"},
        {FailureCause::DimensionMissing, "N_PROF", 0, 0, 0, "no N_PROF dimension"},
        {FailureCause::VariableMissing, "TEMP", 0, 0, 0, "TEMP missing"},
        {FailureCause::WrongType, "TEMP", NC_DOUBLE, 0, 0, "TEMP of type double"},
        {FailureCause::AttributeMissing, "add_offset of PSAL", 0, 0, 0, "add_offset of PSAL missing"},
        {FailureCause::TooLarge, "N_LEVELS", 2000, 1999, 0, "N_LEVELS is 2000, above the limit 1999"},
        {FailureCause::LibraryError, "PRES", 0, 0, NC_EHDFERR, "PRES: NetCDF: HDF error"},
        {FailureCause::HeaderDamaged, nullptr, 0, 0, 0, "damaged netCDF header"},
    };
    for (const Case& c : cases) {
        ReadFailure f;
        note_failure(&f, c.cause, c.name, c.at, c.of, c.status);
        EXPECT_EQ(describe_failure(f), c.text);
    }
    note_failure(nullptr, FailureCause::NoSuchFile);  // no failure asked for: nothing happens

    ReadFailure long_name;
    note_failure(&long_name, FailureCause::VariableMissing, std::string(300, 'X').c_str());
    EXPECT_EQ(std::string(long_name.name), std::string(sizeof long_name.name - 1, 'X'));
}

// A failure that came over the reader's socket may have a name without its terminator;
// the description stops at the end of the field, not at the bytes after it.
TEST(ReadFailure, NameWithoutTerminatorStaysInItsField) {
    struct {
        ReadFailure failure;
        char after[8] = "AFTER!!";
    } received;
    static_assert(offsetof(decltype(received), after) == sizeof(ReadFailure));
    received.failure.cause = FailureCause::VariableMissing;
    std::memset(received.failure.name, 'N', sizeof received.failure.name);
    EXPECT_EQ(describe_failure(received.failure),
              std::string(sizeof received.failure.name, 'N') + " missing");
}

TEST(ReadFailure, WhyAnOpenFailed) {
    NcFixture f;
    const std::string text = f.plain_file("text.nc", "hello\n");
    struct Case {
        std::string path;
        int status;
        FailureCause cause;
    } cases[] = {
        {f.path("absent.nc"), ENOENT, FailureCause::NoSuchFile},
        {f.path("absent/inside.nc"), ENOENT, FailureCause::NoSuchFile},
        {f.folder(), NC_ENOTNC, FailureCause::NotRegularFile},
        {text, NC_ENOTNC, FailureCause::NotNetcdf},
        {text, NC_EHDFERR, FailureCause::LibraryError},
    };
    for (const Case& c : cases) {
        ReadFailure failure;
        note_open_failure(&failure, c.path.c_str(), c.status);
        EXPECT_EQ(failure.cause, c.cause) << c.path;
    }
}

}  // namespace
